"""The title strip over the top 28 px of the page takes the pointer only on its buttons: every
other point of the band is the page's; in full screen the strip is gone; the window buttons sit
where the desktop's decoration layout puts them."""
import unittest

from larkfold_harness import Session, wait_until
from window_pages import click_page, start


def page_origin(s, window, app):
    """Where the page starts inside the window (client-side frames add a margin): a click in the
    middle of the window tells."""
    g = s.window_geometry(window)
    before = len(app.reports("click"))
    click_page(s, window, g["WIDTH"] // 2, g["HEIGHT"] // 2)
    click = wait_until(lambda: app.reports("click")[before:], 10, what="the click")[0]
    return g["WIDTH"] // 2 - int(click["x"]), g["HEIGHT"] // 2 - int(click["y"])


class TitleStrip(unittest.TestCase):
    def test_the_band_belongs_to_the_page_but_for_its_buttons(self):
        with Session("window-title-strip") as s:
            app, window = start(s)
            # Points of the band (x as a share of the page's width, y in the band), in and out
            # of full screen; the last row is where the window buttons were before.
            for fullscreen, share, y in [
                (False, 0.5, 10),
                (False, 0.33, 1),
                (False, 0.66, 27),
                (True, 0.5, 10),
                (True, 0.99, 14),
            ]:
                if fullscreen and "_NET_WM_STATE_FULLSCREEN" not in s.wm_state(window):
                    s.key("F11")
                    wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in s.wm_state(window), 5,
                               what="full screen")
                dx, dy = page_origin(s, window, app)
                width = s.window_geometry(window)["WIDTH"] - 2 * dx
                x = int(width * share)
                before = len(app.reports("click"))
                click_page(s, window, dx + x, dy + y)
                click = wait_until(lambda: app.reports("click")[before:], 10,
                                   what="the page to get the click at %d,%d" % (x, y))[0]
                self.assertEqual((int(click["x"]), int(click["y"])), (x, y))

    def test_the_window_buttons_follow_the_decoration_layout(self):
        # (the desktop's layout, where its close button is: from the left or the right edge)
        for layout, side in [("close:", "left"), (":close", "right")]:
            with Session("window-buttons-" + side) as s:
                s.write_gtk_settings({"gtk-decoration-layout": layout})
                app, window = start(s)
                dx, dy = page_origin(s, window, app)
                width = s.window_geometry(window)["WIDTH"]
                clicks = len(app.reports("click"))
                click_page(s, window, dx + 16 if side == "left" else width - dx - 16, dy + 14)
                # The close button hides the window; the page got no click.
                wait_until(lambda: not s.is_viewable(window), 10, what="the window to hide")
                self.assertEqual(len(app.reports("click")), clicks)


if __name__ == "__main__":
    unittest.main(verbosity=2)
