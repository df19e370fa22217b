"""The main window: its size, its minimum, closing hides it, a second launch brings it back."""
import os
import unittest

from larkfold_harness import Answer, Session, wait_until
import pages


def app_with_entry(session):
    return session.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                  "/lrk": Answer(200, pages.ENTRY)})


class MainWindow(unittest.TestCase):
    def test_size_and_minimum_size(self):
        with Session("window-size") as s:
            web = app_with_entry(s)
            s.start()
            web.wait_for_request("/report", timeout=15)
            report = web.reports()[0]
            self.assertEqual((report["width"], report["height"]), ("1180", "780"))
            window = s.window_id()
            s.x("xdotool", "windowsize", "--sync", window, "300", "200", check=False)
            web.wait_for_request("/report", count=2, timeout=10)
            report = web.reports()[-1]
            self.assertGreaterEqual(int(report["width"]), 720)
            self.assertGreaterEqual(int(report["height"]), 480)

    def test_close_hides_and_a_second_launch_shows_the_same_page(self):
        with Session("window-close") as s:
            web = app_with_entry(s)
            first = s.start()
            web.wait_for_request("/report", timeout=15)
            window = s.window_id()
            g = s.window_geometry(window)
            # The close button sits at the left of the title strip.
            s.click(g["X"] + 20, g["Y"] + 18)
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")
            self.assertIsNone(first.poll(), "closing the window must not end larkfold")

            second = s.launch()
            self.assertEqual(second.wait(10), 0)
            wait_until(lambda: s.is_viewable(window), 5, what="the window to come back")
            wait_until(lambda: s.active_window() == window, 5, what="focus")
            # Same page, same state: nothing was loaded again (the hand-over has been handled).
            s.main_loop_barrier()
            self.assertEqual(len(web.requests_to("/lrk")), 1)
            self.assertEqual([r["why"] for r in web.reports()], ["load"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
