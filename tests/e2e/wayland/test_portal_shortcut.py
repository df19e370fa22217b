"""The capture shortcut in a Wayland session, through a GlobalShortcuts portal on the session
bus (tests/harness/fake_portal.py): larkfold asks for a session and binds Ctrl+Shift+Space as
"Capture"; each activation the portal reports brings the window forward and sends exactly one
"lrk:capture"; a portal that refuses, or offers no global shortcuts, leaves one line and a
larkfold that works."""
import json
import os
import unittest

from larkfold_harness import Session, wait_until
from wayland_app import DesktopApp, share_of_colour

FAILED = r"^\[global-shortcut\] failed to register CmdOrCtrl\+Shift\+Space: \S"


def bound_session(test, s):
    """Waits for the binding; checks what was asked; returns (larkfold's bus name, session)."""
    bind = wait_until(lambda: s.portal_calls("BindShortcuts"), 20, what="BindShortcuts")[0]
    # The application's id, before anything else.
    test.assertEqual([c["call"] for c in s.portal_calls()][1:2], ["Register"])
    test.assertEqual(s.portal_calls("Register")[0]["app_id"],
                     os.environ.get("LRK_BUNDLE_ID", "app.larkfold.desktop"))
    created = s.portal_calls("CreateSession")
    test.assertEqual(len(created), 1)
    options = created[0]["options"]
    test.assertEqual(sorted(options), ["handle_token", "session_handle_token"])
    element = created[0]["sender"].lstrip(":").replace(".", "_")
    test.assertEqual(bind["session"], "/org/freedesktop/portal/desktop/session/%s/%s"
                     % (element, options["session_handle_token"]))
    test.assertEqual(bind["shortcuts"], [["capture", {"description": "Capture",
                                                      "preferred_trigger": "CTRL+SHIFT+space"}]])
    test.assertIn("handle_token", bind["options"])
    test.assertNotEqual(bind["options"]["handle_token"], options["handle_token"])
    return created[0]["sender"], bind["session"]


def press_and_expect_capture(test, s, app, count, token=""):
    """Has the portal activate the shortcut once (it sends its Deactivated before it answers);
    the page must have received capture number `count` and no other."""
    s.portal_press(token)
    app.expect_capture(test, s, count)


class PortalShortcut(unittest.TestCase):
    def test_binds_capture_and_each_activation_sends_one_capture(self):
        with Session("wayland-portal", display="wayland", portal="grant") as s:
            app = DesktopApp(s)
            s.start()
            app.wait_ready()
            larkfold_name, session = bound_session(self, s)
            s.main_loop_barrier()
            self.assertEqual(s.larkfold_lines("[global-shortcut]"), [])

            press_and_expect_capture(self, s, app, 1)

            # Closed, which only hides it: an activation brings it back.
            app.send_theme(json.dumps({"bg": "#336699", "dark": False}))
            wait_until(lambda: share_of_colour(s, "#336699", "shown") > 0.2, 10,
                       what="the window in its theme colour")
            s.activate_action("close-window")
            wait_until(lambda: share_of_colour(s, "#336699", "hidden") < 0.01, 10,
                       what="the window to hide")
            press_and_expect_capture(self, s, app, 2)
            wait_until(lambda: share_of_colour(s, "#336699", "back") > 0.2, 10,
                       what="the window to come back")
            self.assertEqual(len(app.reports("ready")), 1, "the page must not reload")
            # With the desktop's activation token, as a portal that has one sends it.
            press_and_expect_capture(self, s, app, 3, token="lrk-test-token-1")

            # Only the portal speaks for the portal: the same signal from another bus client
            # is not a press.
            s.x("gdbus", "emit", "--session", "--dest", larkfold_name,
                "--object-path", "/org/freedesktop/portal/desktop",
                "--signal", "org.freedesktop.portal.GlobalShortcuts.Activated",
                "'%s'" % session, "'capture'", "uint64 0", "@a{sv} {}")
            s.main_loop_barrier()
            self.assertEqual(app.round_trip(), 3)
            self.assertEqual(len(app.captures()), 3)
            self.assertIsNone(s.larkfold.poll(), "larkfold must keep running")

    def test_refused_binding_leaves_one_line_and_a_working_larkfold(self):
        for mode, reason in (("refuse", r"refused it \(response 2\)"),
                             ("cancel", r"cancelled"),
                             ("no-interface", r"offers no global shortcuts")):
            with self.subTest(mode=mode), Session("wayland-portal-" + mode, display="wayland",
                                                  portal=mode) as s:
                app = DesktopApp(s)
                s.start()
                line = s.wait_for_line(FAILED, timeout=20)
                self.assertRegex(line, reason)
                self.assertEqual(s.larkfold_lines("[global-shortcut]"), [line])
                app.wait_ready()
                if mode != "no-interface":
                    # The half-made session is given back.
                    wait_until(lambda: s.portal_calls("Session.Close"), 5,
                               what="the session to be closed")
                s.portal_press()
                s.main_loop_barrier()
                self.assertEqual(app.round_trip(), 0)
                self.assertEqual(app.captures(), [])
                app.send_theme(json.dumps({"bg": "#336699", "dark": False}))
                self.assertIsNone(s.larkfold.poll(), "larkfold must keep running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
