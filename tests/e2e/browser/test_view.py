"""Zoom and find: Ctrl+plus zooms the page and the level survives a restart; Ctrl+F finds text
on the page."""
import os
import time
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import focus_window, page, run, start_on, wait_for_load


class View(unittest.TestCase):
    def test_zoom_survives_a_restart_and_find_selects_the_text(self):
        with Session("browser-view") as s:
            text = "<p style='margin-top:200px'>a haystack with one needle in it</p>"
            web = start_on(s, {"/lrk": page(text)})
            width = int(run(web, "window.innerWidth"))
            focus_window(s)
            s.key("ctrl+plus")
            s.key("ctrl+plus")
            zoomed = wait_until(lambda: int(run(web, "window.innerWidth")) < width - 50 and
                                int(run(web, "window.innerWidth")), 10, what="the page to zoom")
            self.assertAlmostEqual(width / zoomed, 1.25, delta=0.03)

            # Ctrl+F, the text, Enter: the match is selected in the page.
            s.key("ctrl+f")
            time.sleep(0.5)
            s.x("xdotool", "type", "--delay", "50", "needle")
            s.key("Return")
            wait_until(lambda: run(web, "String(window.getSelection())") == "needle", 10,
                       what="the match to be selected")
            s.key("Escape")

            # A restart keeps the level.
            s.larkfold.terminate()
            s.larkfold.wait(10)
            s.start()
            reload = wait_for_load(web, "/lrk", count=2)
            self.assertEqual(int(reload["width"]), zoomed)


if __name__ == "__main__":
    unittest.main(verbosity=2)
