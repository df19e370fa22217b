"""larkfold in a Wayland session: a native client of the compositor (no X display at all) that
shows the splash, hands over to the web app and keeps working without a shortcut portal; and the
one fallback a user can choose, LRK_BACKEND=x11 (or GDK_BACKEND=x11), through the X display that
XWayland gives."""
import json
import unittest

from larkfold_harness import Session, wait_until
from wayland_app import DesktopApp, SPLASH, app_with_slow_probe, share_of_colour

THEME = "#336699"
NO_PORTAL = r"^\[global-shortcut\] failed to register CmdOrCtrl\+Shift\+Space: \S.*portal"


class WaylandClient(unittest.TestCase):
    def test_splash_web_app_and_theme_without_a_shortcut_portal(self):
        with Session("wayland-session", display="wayland") as s:
            self.assertNotIn("DISPLAY", s.env)
            app = app_with_slow_probe(s, delay=4)
            s.start()
            # The splash page runs and probes the web app; the compositor shows it.
            app.origin.wait_for_request("/manifest.webmanifest", timeout=20)
            wait_until(lambda: share_of_colour(s, SPLASH, "splash") > 0.2, 5,
                       what="the splash on the compositor's screen")
            app.wait_ready()

            # No portal on the bus: the one line says so, and larkfold goes on.
            line = s.wait_for_line(NO_PORTAL)
            self.assertEqual([l for l in s.stderr_lines() if "global-shortcut" in l], [line])

            # The rest works: the page's theme reaches the window.
            app.send_theme(json.dumps({"bg": "#336699", "dark": False}))
            wait_until(lambda: share_of_colour(s, "#336699", "theme") > 0.2, 10,
                       what="the theme colour on screen")
            self.assertIsNone(s.larkfold.poll(), "larkfold must keep running")

            # Quit, the menu's action (Ctrl+Q): the process ends normally.
            s.activate_action("quit")
            self.assertEqual(s.larkfold.wait(15), 0)


class BackendChoice(unittest.TestCase):
    def run_with(self, env):
        """Starts larkfold in a Wayland session that also has an X display; returns the
        session's diagnostic lines and whether its window went to the X display. The window is
        found where it shows: in the theme colour on the compositor's screen, or as an X window
        (each display sees only its own clients, so it shows on one of them)."""
        with Session("wayland-backend", display="wayland+x11") as s:
            app = DesktopApp(s)
            s.start(env=env, wait_for_window=False)
            app.wait_ready()
            app.send_theme(json.dumps({"bg": THEME, "dark": False}))

            def shown():
                if s.x("xdotool", "search", "--onlyvisible", "--name", "^larkfold$",
                       check=False).split():
                    return "x11"
                if share_of_colour(s, THEME, "shown") > 0.2:
                    return "wayland"
                return None
            on_x = wait_until(shown, 15, what="the window on either display") == "x11"
            if on_x:
                # What the start wrote has been written once the main loop answers.
                s.main_loop_barrier()
            else:
                # A Wayland window: this session has no shortcut portal, and larkfold says so.
                s.wait_for_line(NO_PORTAL)
            lines = s.larkfold_lines()
            self.assertIsNone(s.larkfold.poll(), "larkfold must keep running")
            return lines, on_x

    def test_wayland_by_default_x11_when_chosen(self):
        lines, on_x = self.run_with({})
        self.assertFalse(on_x, "GTK takes Wayland first")
        self.assertTrue(any(l.startswith("[global-shortcut]") for l in lines), lines)

        for env in ({"LRK_BACKEND": "x11"}, {"GDK_BACKEND": "x11"},
                    {"LRK_BACKEND": "wayland", "GDK_BACKEND": "x11"}):
            with self.subTest(env=env):
                lines, on_x = self.run_with(env)
                self.assertTrue(on_x, "the window must be an X11 one")
                # Today's X11 behaviour: the key grab works, no line about it.
                self.assertFalse(any(l.startswith("[global-shortcut]") for l in lines), lines)
                if "LRK_BACKEND" in env:
                    self.assertEqual(
                        [l for l in lines if l.startswith("[config]")],
                        ["[config] LRK_BACKEND 'wayland' ignored: GDK_BACKEND is set and "
                         "takes precedence"] if env["LRK_BACKEND"] == "wayland" else [])

    def test_unknown_value_is_reported_and_ignored(self):
        lines, on_x = self.run_with({"LRK_BACKEND": "X11 "})
        self.assertFalse(on_x)
        self.assertIn("[config] LRK_BACKEND 'X11 ' is not one of 'x11' or 'wayland'; ignored",
                      lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
