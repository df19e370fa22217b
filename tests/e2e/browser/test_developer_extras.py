"""The Web Inspector on request: with LRK_INSPECTOR=1 the window offers WebKit's developer
extras and Ctrl+Shift+I opens the inspector; without it, neither."""
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import focus_window, lines, page, run, start_on

CONFIG_LINE = "[config] Web Inspector on: Inspect Element and Ctrl+Shift+I (LRK_INSPECTOR=1)"


def window_actions(s):
    """The actions of larkfold's main window, as the window exports them on the session bus."""
    out = s.bus_call("app.larkfold.desktop", "/app/larkfold/desktop/window/1",
                     "org.gtk.Actions.List")
    return set(name.strip(" '[]()\n,") for name in out.split(","))


def inspector_shown(s, web, height):
    """Whether the inspector is open: docked in the window (the page's viewport shrinks) or in
    a window of its own."""
    docked = int(run(web, "window.innerHeight")) < height
    return docked or s.x("xdotool", "search", "--onlyvisible", "--name", "Web Inspector",
                         check=False).split()


class Inspector(unittest.TestCase):
    def test_on_request_only(self):
        for value, on in (("1", True), (None, False), ("0", False)):
            with self.subTest(LRK_INSPECTOR=value), Session("browser-inspector") as s:
                env = {"LRK_INSPECTOR": value} if value is not None else {}
                web = start_on(s, {"/lrk": page("inspect me")}, env=env)
                wait_until(lambda: "zoom-in" in window_actions(s), 10, what="the window actions")
                self.assertEqual("inspect" in window_actions(s), on)
                self.assertEqual(lines(s, "[config]"), [CONFIG_LINE] if on else [])
                if on:
                    height = int(run(web, "window.innerHeight"))
                    focus_window(s)
                    s.key("ctrl+shift+i")
                    wait_until(lambda: inspector_shown(s, web, height), 20,
                               what="the Web Inspector")


if __name__ == "__main__":
    unittest.main(verbosity=2)
