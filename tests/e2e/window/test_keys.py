"""Keys reach the page first: the page sees larkfold's shortcut keys and larkfold acts only on
those the page leaves alone; Alt+Left / Alt+Right and the mouse's back and forward buttons move
through the window's history unless the page cancels the key."""
import unittest

from larkfold_harness import Session, wait_until
from window_pages import click_page, start

# The keys a web app commonly takes for itself; each is a shortcut of larkfold's as well.
PAGE_KEYS = ["ctrl+z", "ctrl+shift+z", "ctrl+a", "ctrl+f", "ctrl+g", "ctrl+h", "ctrl+m",
             "ctrl+p", "f5"]


def xdotool_key(key):
    return key.replace("arrowleft", "Left").replace("arrowright", "Right").replace("f5", "F5")


class Keys(unittest.TestCase):
    def test_the_page_gets_every_key_first(self):
        with Session("window-keys") as s:
            app, window = start(s, cancel=PAGE_KEYS)
            for key in PAGE_KEYS:
                s.key(xdotool_key(key))
                self.assertEqual(app.wait_key(key)["cancelled"], "true", key)
            # A plain key after them still reaches the page: no find bar took the keyboard, no
            # print dialog opened, the window is neither minimized nor reloaded.
            s.key("x")
            app.wait_key("x")
            self.assertTrue(s.is_viewable(window))
            self.assertNotIn("_NET_WM_STATE_HIDDEN", s.wm_state(window))
            self.assertEqual(s.x("xdotool", "search", "--onlyvisible", "--name", "^Print$",
                                 check=False).split(), [])
            self.assertEqual(len(app.reports("load")), 1)

            # Left alone by the page, the keys are larkfold's again. Ctrl+F opens the find bar:
            # what is typed next goes into it, not to the page; Escape gives the page the
            # keyboard back.
            s.key("u")
            app.wait_key("u")
            s.key("ctrl+f")
            self.assertEqual(app.wait_key("ctrl+f", count=2)["cancelled"], "false")
            seen = len(app.reports("key"))
            s.x("xdotool", "type", "--delay", "30", "needle")
            s.key("Escape")
            s.key("y")
            app.wait_key("y")
            self.assertEqual([r["key"] for r in app.reports("key")[seen:]], ["y"],
                             "the typed text went to the find bar")
            # F5 and Ctrl+R reload the page.
            for key, loads in [("F5", 2), ("ctrl+r", 3)]:
                s.key(key)
                app.wait_load("/lrk", loads)
                s.key("u")
                app.wait_key("u", count=loads)

    def test_alt_arrows_and_mouse_buttons_move_through_history(self):
        with Session("window-history") as s:
            app, window = start(s)
            click_page(s, window, 300, 220)
            app.wait_load("/second")
            # (what the user does, the page then shown, its load count)
            for press, page, count in [
                (lambda: s.key("alt+Left"), "/lrk", 2),
                (lambda: s.key("alt+Right"), "/second", 2),
                (lambda: s.x("xdotool", "click", "8"), "/lrk", 3),
                (lambda: s.x("xdotool", "click", "9"), "/second", 3),
            ]:
                press()
                app.wait_load(page, count)

    def test_a_cancelled_alt_left_stays(self):
        with Session("window-history-cancelled") as s:
            app, window = start(s, cancel=["alt+arrowleft"])
            click_page(s, window, 300, 220)
            app.wait_load("/second")
            s.key("alt+Left")
            self.assertEqual(app.wait_key("alt+arrowleft")["cancelled"], "true")
            s.key("u")
            # The key after it is still seen on the second page: the window did not go back.
            self.assertEqual(app.wait_key("u")["page"], "/second")
            s.key("alt+Left")
            app.wait_load("/lrk", 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
