"""A start in the background ("--background", as at login): the window is made and the web app
loaded, but nothing is mapped until the capture shortcut (or a re-open) brings it forward; a
second background start does nothing visible; the remembered place and size stay as they were."""
import json
import os
import signal
import sys
import unittest

from larkfold_harness import Session, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from desktop_app import DesktopApp  # noqa: E402
from test_capture import COMBINATION, press_and_expect_capture  # noqa: E402

REMEMBERED = {"main": {"width": 900, "height": 600, "x": 200, "y": 150, "prev_x": 200,
                       "prev_y": 150, "maximized": False, "visible": True, "decorated": True,
                       "fullscreen": False}}


def mapped_windows(s):
    return s.x("xdotool", "search", "--onlyvisible", "--class", "larkfold", check=False).split()


def write_state(s, state):
    os.makedirs(os.path.dirname(s.state_file()), exist_ok=True)
    with open(s.state_file(), "w") as f:
        json.dump(state, f)
    with open(s.state_file()) as f:
        return f.read()


class HiddenStart(unittest.TestCase):
    def test_starts_hidden_and_the_shortcut_brings_it_forward(self):
        with Session("background-hidden") as s:
            app = DesktopApp(s)
            s.start(["--background"], wait_for_window=False)
            # The web app is loaded and listening while nothing is shown.
            app.wait_ready()
            s.main_loop_barrier()
            self.assertEqual(mapped_windows(s), [])

            # A second background start hands nothing over and shows nothing.
            second = s.launch(["--background"])
            self.assertEqual(second.wait(15), 0)
            s.main_loop_barrier()
            self.assertEqual(mapped_windows(s), [])

            # The window has never been mapped (it may have no X window yet): the press maps it.
            s.key(COMBINATION)
            window = s.window_id()
            wait_until(lambda: s.active_window() == window, 5, what="the window to have the focus")
            wait_until(lambda: app.captures(), 5, what="the capture")
            self.assertEqual(len(app.reports("ready")), 1, "the page was not loaded again")
            press_and_expect_capture(self, s, app, window, 2)

            # Closed (hidden) again: another background start leaves it hidden, a plain re-open
            # brings it back.
            s.key("ctrl+w")
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")
            self.assertEqual(s.launch(["--background"]).wait(15), 0)
            s.main_loop_barrier()
            self.assertFalse(s.is_viewable(window))
            self.assertEqual(s.launch().wait(15), 0)
            wait_until(lambda: s.is_viewable(window), 5, what="the re-opened window")
            self.assertIsNone(s.larkfold.poll())

    def test_a_hidden_start_keeps_the_remembered_place(self):
        with Session("background-remembered") as s:
            app = DesktopApp(s)
            written = write_state(s, REMEMBERED)
            s.start(["--background"], wait_for_window=False)
            s.main_loop_barrier()
            s.larkfold.send_signal(signal.SIGTERM)
            self.assertEqual(s.larkfold.wait(15), 0)
            with open(s.state_file()) as f:
                self.assertEqual(json.loads(f.read()), json.loads(written))

            # Shown later, the window takes the remembered size.
            s.start(["--background"], wait_for_window=False)
            app.wait_ready()
            s.key("ctrl+shift+space")
            window = s.window_id()
            s.wait_for_placement(window)
            s.larkfold.send_signal(signal.SIGTERM)
            self.assertEqual(s.larkfold.wait(15), 0)
            with open(s.state_file()) as f:
                main = json.load(f)["main"]
            self.assertEqual((main["width"], main["height"]), (900, 600))
            self.assertTrue(main["visible"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
