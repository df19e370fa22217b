"""The "Start at Login" item (the application action `start-at-login`, on the session bus like
the other items): with the desktop's Background portal it asks the portal, which writes the
autostart entry; without one larkfold writes the XDG autostart entry itself. Off removes exactly
that entry, and the item's state is read back from the entry, also when someone else changes it."""
import os
import re
import shlex
import unittest

from larkfold_harness import LARKFOLD, Session, wait_until
from window_pages_path import App

APP_ID = "app.larkfold.desktop"


def entry_path(s):
    return os.path.join(s.env["XDG_CONFIG_HOME"], "autostart", APP_ID + ".desktop")


def read_entry(s):
    try:
        with open(entry_path(s)) as f:
            return f.read()
    except FileNotFoundError:
        return None


def item_state(s):
    out = s.bus_call(APP_ID, "/app/larkfold/desktop", "org.gtk.Actions.Describe",
                     "start-at-login")
    return re.search(r"\[<(true|false)>\]", out).group(1) == "true"


def wait_state(s, wanted):
    wait_until(lambda: item_state(s) == wanted, 10, what="the item to be %s" % wanted)


def exec_line(text):
    return next(line[5:] for line in text.splitlines() if line.startswith("Exec="))


class StartAtLogin(unittest.TestCase):
    def test_without_a_portal_larkfold_writes_and_removes_the_entry(self):
        with Session("login-entry") as s:
            app = App(s)
            s.start()
            app.wait_load()
            self.assertFalse(item_state(s))
            s.activate_action("start-at-login")
            wait_state(s, True)
            text = read_entry(s)
            self.assertIn("Type=Application\n", text)
            self.assertEqual(shlex.split(exec_line(text)), [os.path.realpath(LARKFOLD),
                                                            "--background"])
            self.assertTrue(s.wait_for_line(r"^\[autostart\] no desktop portal for it \(.+\); "
                                            r"using the autostart entry$"))
            self.assertEqual(os.listdir(os.path.dirname(entry_path(s))), [APP_ID + ".desktop"],
                             "written in place, with nothing left beside it")

            # The entry's command line starts larkfold in the background: with larkfold running
            # it does nothing visible.
            window = s.window_id()
            s.key("ctrl+w")
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")
            launched = s.launch(shlex.split(exec_line(text))[1:])
            self.assertEqual(launched.wait(15), 0)
            s.main_loop_barrier()
            self.assertFalse(s.is_viewable(window))

            s.activate_action("start-at-login")
            wait_state(s, False)
            self.assertIsNone(read_entry(s))

            # The item follows the entry whoever changes it.
            os.makedirs(os.path.dirname(entry_path(s)), exist_ok=True)
            with open(entry_path(s), "w") as f:
                f.write(text)
            wait_state(s, True)
            with open(entry_path(s), "w") as f:
                f.write(text + "Hidden=true\n")
            wait_state(s, False)
            # Turned on again from there, the entry is larkfold's own once more.
            s.activate_action("start-at-login")
            wait_state(s, True)
            self.assertEqual(read_entry(s), text)

    def test_with_the_background_portal_the_portal_is_asked(self):
        with Session("login-portal", portal="grant") as s:
            app = App(s)
            s.start()
            app.wait_load()
            s.activate_action("start-at-login")
            wait_state(s, True)
            (asked,) = s.portal_calls("RequestBackground")
            self.assertEqual(asked["app_id"], APP_ID)
            self.assertTrue(asked["options"]["autostart"])
            self.assertEqual(asked["options"]["commandline"],
                             [os.path.realpath(LARKFOLD), "--background"])
            self.assertFalse(asked["options"]["dbus-activatable"])
            # The portal's entry stands: larkfold wrote none of its own.
            self.assertIn("X-Portal-Test=1", read_entry(s))
            self.assertEqual(s.larkfold_lines("[autostart] wrote"), [])

            s.activate_action("start-at-login")
            wait_state(s, False)
            off = s.portal_calls("RequestBackground")[-1]
            self.assertFalse(off["options"]["autostart"])
            self.assertIsNone(read_entry(s))
            self.assertEqual(s.larkfold_lines("[autostart] removed"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
