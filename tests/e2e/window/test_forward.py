"""A larkfold: link from another application brings the main window forward, whether it was
minimized or closed (hidden), as a second launch without arguments does."""
import unittest

from larkfold_harness import Session, wait_until
from window_pages import start


class Forward(unittest.TestCase):
    def test_a_deep_link_brings_the_window_forward(self):
        with Session("window-forward") as s:
            app, window = start(s)
            # (how the window was put away, the second launch's arguments)
            for put_away, args in [
                (lambda: s.x("xdotool", "windowminimize", "--sync", window), ["larkfold://open/1"]),
                (lambda: s.key("ctrl+w"), ["larkfold://open/2"]),
                (lambda: s.x("xdotool", "windowminimize", "--sync", window), []),
            ]:
                s.x("xdotool", "windowactivate", "--sync", window, check=False)
                put_away()
                wait_until(lambda: not s.is_shown(window), 10, what="the window to go away")
                self.assertEqual(s.launch(args).wait(15), 0)
                wait_until(lambda: s.is_shown(window), 10, what="the window to come forward")
                wait_until(lambda: s.active_window() == window, 10, what="the window's focus")


if __name__ == "__main__":
    unittest.main(verbosity=2)
