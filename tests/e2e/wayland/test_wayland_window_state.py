"""The remembered window in a Wayland session: size, maximized and full screen come back; the
position cannot be set by a Wayland client, so the saved one is not applied and stays in the file
as it was, for the next X11 session."""
import json
import os
import sys
import unittest

from larkfold_harness import Answer, Session, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window_state"))
from test_window_state import FIELDS, PAGE, record, write_state  # noqa: E402

SCREEN = (1600, 1000)


class Larkfold:
    def __init__(self, session):
        self.s = session
        self.web = session.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                          "/lrk": Answer(200, PAGE)})

    def launch(self):
        count = len(self.web.reports())
        self.process = self.s.start()
        wait_until(lambda: len(self.web.reports()) > count, 20, what="the page")
        r = self.web.reports()[-1]
        return int(r["width"]), int(r["height"])

    def quit(self):
        """Quits through the menu's Quit action; returns the saved file."""
        self.s.activate_action("quit")
        status = self.process.wait(15)
        if status != 0:
            raise AssertionError("larkfold exited with %s" % status)
        with open(self.s.state_file()) as f:
            return json.load(f)


class WaylandWindowState(unittest.TestCase):
    def test_size_and_modes_restored_position_kept_untouched(self):
        with Session("wayland-window-state", display="wayland") as s:
            app = Larkfold(s)
            saved = record(1000, 640, 140, 90)
            saved.update(prev_x=30, prev_y=20)
            write_state(s, json.dumps({"main": saved}, indent=2))
            self.assertEqual(app.launch(), (1000, 640))
            state = app.quit()["main"]
            self.assertEqual(list(state), FIELDS)
            self.assertEqual(state, saved, "nothing changed, least of all the position")

            # Maximized: the window fills the screen's work area; the size from before stays.
            saved = record(900, 600, 200, 120, maximized=True)
            write_state(s, json.dumps({"main": saved}, indent=2))
            width, height = app.launch()
            self.assertEqual(width, SCREEN[0])
            self.assertGreater(height, 900)
            state = app.quit()["main"]
            self.assertTrue(state["maximized"])
            self.assertEqual((state["width"], state["height"]), (900, 600))
            self.assertEqual((state["x"], state["y"], state["prev_x"], state["prev_y"]),
                             (200, 120, 200, 120))

            # Full screen: the whole screen.
            saved = record(900, 600, 200, 120, fullscreen=True)
            write_state(s, json.dumps({"main": saved}, indent=2))
            self.assertEqual(app.launch(), SCREEN)
            state = app.quit()["main"]
            self.assertTrue(state["fullscreen"])
            self.assertEqual((state["width"], state["height"], state["x"], state["y"]),
                             (900, 600, 200, 120))


if __name__ == "__main__":
    unittest.main(verbosity=2)
