"""The capture shortcut in a real X session: Ctrl+Shift+Space brings the main window forward
from wherever it is and sends exactly one "lrk:capture" per press; a combination that another
client already holds leaves larkfold running without it."""
import json
import os
import subprocess
import sys
import unittest

from larkfold_harness import Session, wait_until
from desktop_app import DesktopApp
from test_theme import Window

HERE = os.path.dirname(os.path.abspath(__file__))
COMBINATION = "ctrl+shift+space"


def press_and_expect_capture(test, s, app, window, count):
    """Presses the combination once; the window must be mapped and focused and the page must
    have received capture number `count` and no other."""
    s.key(COMBINATION)
    wait_until(lambda: s.is_viewable(window), 5, what="the window to be mapped")
    wait_until(lambda: s.active_window() == window, 5, what="the window to have the focus")
    app.expect_capture(test, s, count)


class CaptureShortcut(unittest.TestCase):
    def test_press_brings_the_window_forward_and_sends_one_capture(self):
        with Session("capture") as s:
            app = DesktopApp(s)
            s.start()
            app.wait_ready()
            window = s.window_id()
            self.assertEqual(s.larkfold_lines("[global-shortcut]"), [])

            # Minimized.
            s.x("xdotool", "windowminimize", "--sync", window)
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to minimize")
            press_and_expect_capture(self, s, app, window, 1)

            # Closed, which only hides it: it comes back with its page as it was.
            # The close button sits at the right end of the title strip (GTK's own layout).
            g = s.window_geometry(window)
            s.click(g["X"] + g["WIDTH"] - 20, g["Y"] + 18)
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")
            press_and_expect_capture(self, s, app, window, 2)
            self.assertEqual(len(app.reports("ready")), 1, "the page must not reload")

            # Behind another program's window that has the focus.
            cover = subprocess.Popen(["xmessage", "-geometry", "1600x1000+0+0", "cover"],
                                     env=s.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            s.processes.append(cover)
            cover_id = s.window_id("^xmessage$")
            s.x("xdotool", "windowactivate", "--sync", cover_id, check=False)
            wait_until(lambda: s.active_window() == cover_id, 5, what="the cover to be active")
            press_and_expect_capture(self, s, app, window, 3)

            # Already in front: the event is still sent.
            press_and_expect_capture(self, s, app, window, 4)

            # Held down until it repeats: with detectable auto-repeat a held key sends its press
            # again without releases, as these presses do. Still one capture.
            s.x("xdotool", "keydown", COMBINATION, "keydown", "space", "keydown", "space",
                "keyup", COMBINATION)
            wait_until(lambda: len(app.captures()) >= 5, 5, what="capture 5")
            s.main_loop_barrier()
            self.assertEqual(app.round_trip(), 5)
            self.assertEqual(len(app.captures()), 5)

    def test_combination_held_by_another_client(self):
        with Session("capture-taken") as s:
            events = open(os.path.join(s.dir, "grabber.out"), "w+")
            grabber = subprocess.Popen([sys.executable, os.path.join(HERE, "x_grabber.py")],
                                       env=s.env, stdout=events, stderr=subprocess.STDOUT)
            s.processes.append(grabber)

            def grabber_lines():
                events.seek(0)
                return events.read().split()

            wait_until(lambda: "grabbed" in grabber_lines(), 10, what="the other client's grab")

            app = DesktopApp(s)
            s.start()
            line = s.wait_for_line(r"^\[global-shortcut\]")
            self.assertRegex(
                line, r"^\[global-shortcut\] failed to register CmdOrCtrl\+Shift\+Space: \S.*$")
            # That line is the only word about it: no library warning beside it.
            self.assertEqual([l for l in s.stderr_lines() if "space" in l.lower()], [line])
            app.wait_ready()
            window = s.window_id()

            # Everything else works: theme sync, for one.
            view = Window(s)
            app.send_theme(json.dumps({"bg": "#336699", "dark": False}))
            view.wait_colour((0x33, 0x66, 0x99))

            # The combination reaches the other client, and larkfold does nothing.
            s.x("xdotool", "windowminimize", "--sync", window)
            s.key(COMBINATION)
            wait_until(lambda: "release" in grabber_lines(), 5, what="the other client's release")
            s.main_loop_barrier()
            self.assertEqual(app.round_trip(), 0)
            self.assertEqual(app.captures(), [])
            self.assertFalse(s.is_viewable(window))
            self.assertIsNone(s.larkfold.poll(), "larkfold must keep running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
