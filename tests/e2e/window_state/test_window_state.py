"""The remembered window: the state file written at quit and applied at the next launch (size,
position, maximized, full screen, hidden), a position on no monitor, a broken file, and a scale
factor of 2 (physical pixels)."""
import json
import os
import unittest

from larkfold_harness import Answer, Session, wait_until

PAGE = """<!doctype html><meta charset="utf-8"><title>app</title>
<body style="margin:0;background:#222"><script>
fetch("/report?" + new URLSearchParams({why: "ready", width: innerWidth, height: innerHeight}));
</script>"""

FIELDS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
          "fullscreen"]


class Larkfold:
    """One launch after another in the same session (same home folder)."""

    def __init__(self, session):
        self.s = session
        self.web = session.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                          "/lrk": Answer(200, PAGE)})
        self.process = None

    def launch(self):
        count = len(self.web.reports())
        self.process = self.s.start(wait_for_window=False)
        wait_until(lambda: len(self.web.reports()) > count, 20, what="the page")
        window = self.s.window_id()
        self.s.wait_for_placement(window)
        return window

    def quit(self, window=None):
        """Quits with Ctrl+Q (the Quit item over the session bus when the window is hidden)."""
        if window and self.s.is_viewable(window):
            self.s.x("xdotool", "windowactivate", "--sync", window, check=False)
            self.s.key("ctrl+q")
        else:
            self.s.activate_action("quit")
        self.assert_exit_status(self.process.wait(15), 0)
        return self.saved()

    def assert_exit_status(self, status, expected):
        if status != expected:
            raise AssertionError("larkfold exited with %s" % status)

    def saved(self):
        with open(self.s.state_file()) as f:
            text = f.read()
        return text, json.loads(text)

    def page_size(self):
        r = self.web.reports()[-1]
        return int(r["width"]), int(r["height"])

    def inner_size(self, window):
        """The window's content size now: its X window size less the frame that GTK draws
        around the content (measured against the page at launch)."""
        x, y, width, height = geometry(self.s, window)
        return width - self.frame[0], height - self.frame[1]

    def measure_frame(self, window):
        _, _, width, height = geometry(self.s, window)
        page_width, page_height = self.page_size()
        self.frame = (width - page_width, height - page_height)


def geometry(s, window):
    g = s.window_geometry(window)
    return g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]


def write_state(s, text):
    os.makedirs(os.path.dirname(s.state_file()), exist_ok=True)
    with open(s.state_file(), "w") as f:
        f.write(text)


def record(width, height, x, y, maximized=False, fullscreen=False):
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": x, "prev_y": y,
            "maximized": maximized, "visible": True, "decorated": True, "fullscreen": fullscreen}


class WindowState(unittest.TestCase):
    def test_first_run_then_move_resize_and_hide(self):
        with Session("window-state-first") as s:
            app = Larkfold(s)
            self.assertFalse(os.path.exists(s.state_file()))
            window = app.launch()
            self.assertEqual(app.page_size(), (1180, 780))
            app.measure_frame(window)
            text, state = app.quit(window)
            # One record under "main", every field in order, two-space indent.
            self.assertEqual(list(state), ["main"])
            self.assertEqual(list(state["main"]), FIELDS)
            self.assertTrue(text.startswith('{\n  "main": {\n    "width": '), text)
            main = state["main"]
            self.assertEqual((main["width"], main["height"]), (1180, 780))
            self.assertEqual((main["maximized"], main["visible"], main["fullscreen"]),
                             (False, True, False))

            # Moved and resized, then quit: the next launch restores both.
            window = app.launch()
            s.x("xdotool", "windowmove", "--sync", window, "140", "90", check=False)
            s.x("xdotool", "windowsize", "--sync", window, "1000", "640", check=False)
            s.main_loop_barrier()  # larkfold has seen where the window went
            before = geometry(s, window)
            inner = app.inner_size(window)
            _, state = app.quit(window)
            main = state["main"]
            self.assertEqual((main["width"], main["height"]), inner)
            window = app.launch()
            self.assertEqual(geometry(s, window), before)
            self.assertEqual(app.page_size(), inner)

            # Hidden at quit: saved as not visible, and still shown at the next launch.
            s.x("xdotool", "windowactivate", "--sync", window, check=False)
            s.key("ctrl+w")
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")
            _, state = app.quit()
            self.assertFalse(state["main"]["visible"])
            self.assertEqual((state["main"]["width"], state["main"]["height"]), inner)
            window = app.launch()
            self.assertTrue(s.is_viewable(window))
            self.assertEqual(geometry(s, window), before)
            app.quit(window)

    def test_maximized_and_full_screen_come_back(self):
        with Session("window-state-maximized") as s:
            app = Larkfold(s)
            window = app.launch()
            app.measure_frame(window)
            s.x("xdotool", "windowmove", "--sync", window, "200", "120", check=False)
            s.x("xdotool", "windowsize", "--sync", window, "900", "600", check=False)
            s.main_loop_barrier()  # larkfold has seen where the window went
            before = geometry(s, window)
            inner = app.inner_size(window)
            # Zoom, the Window menu's item, maximizes.
            s.x("xdotool", "windowactivate", "--sync", window, check=False)
            s.activate_action("zoom")
            wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in s.wm_state(window), 5,
                       what="the window to maximize")
            s.wait_for_placement(window)
            _, state = app.quit(window)
            main = state["main"]
            self.assertTrue(main["maximized"])
            self.assertEqual((main["width"], main["height"]), inner, "size from before")
            self.assertNotEqual((main["prev_x"], main["prev_y"]), (main["x"], main["y"]),
                                "the place from before the maximize is kept")

            window = app.launch()
            wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in s.wm_state(window), 5,
                       what="the window to come back maximized")
            s.x("xdotool", "windowactivate", "--sync", window, check=False)
            s.activate_action("zoom")
            wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" not in s.wm_state(window), 5,
                       what="the window to un-maximize")
            wait_until(lambda: geometry(s, window) == before, 5,
                       what="the place and size from before the maximize")

            # Full screen at quit: the next launch is full screen.
            s.key("F11")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in s.wm_state(window), 5,
                       what="full screen")
            s.wait_for_placement(window)
            _, state = app.quit(window)
            self.assertTrue(state["main"]["fullscreen"])
            self.assertEqual((state["main"]["width"], state["main"]["height"]), inner,
                             "the full-screen size is the screen's, not the window's")
            window = app.launch()
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in s.wm_state(window), 5,
                       what="full screen again")
            s.key("F11")
            wait_until(lambda: geometry(s, window)[2:] == before[2:], 5,
                       what="the size from before full screen")
            app.quit(window)

    def test_a_position_on_no_monitor_is_not_applied_but_the_size_is(self):
        with Session("window-state-off-screen") as s:
            app = Larkfold(s)
            write_state(s, json.dumps({"main": record(1000, 700, 2400, 1500)}, indent=2))
            window = app.launch()
            x, y, width, height = geometry(s, window)
            self.assertEqual(app.page_size(), (1000, 700))
            self.assertLess(x, 1600)
            self.assertLess(y, 1000)
            app.quit(window)

    def test_a_broken_file_is_ignored_and_replaced_at_quit(self):
        good = record(1000, 700, 100, 100)
        missing = {k: v for k, v in good.items() if k != "prev_y"}
        for what, text in [("syntax error", '{"main": {"width": 1000,'),
                           ("prev_y missing", json.dumps({"main": missing}))]:
            with self.subTest(what), Session("window-state-broken") as s:
                app = Larkfold(s)
                write_state(s, text)
                window = app.launch()
                self.assertEqual(app.page_size(), (1180, 780), "started as if there were none")
                _, state = app.quit(window)
                self.assertEqual(list(state["main"]), FIELDS)
                self.assertEqual((state["main"]["width"], state["main"]["height"]), (1180, 780))

    def test_hostile_state_files_still_show_the_window(self):
        # A FIFO that never answers and a link to an endless device stand under the state files'
        # names, then a record with the largest numbers the file can hold.
        with self.subTest("FIFO and /dev/zero"), Session("window-state-hostile") as s:
            app = Larkfold(s)
            folder = os.path.dirname(s.state_file())
            os.makedirs(folder)
            os.mkfifo(s.state_file())
            os.symlink("/dev/zero", os.path.join(folder, "zoom.json"))
            window = app.launch()
            self.assertEqual(app.page_size(), (1180, 780), "started as if there were none")
            s.wait_for_line(r"^\[browser\] ignored .*/zoom\.json: a symbolic link$")
            _, state = app.quit(window)
            self.assertEqual((state["main"]["width"], state["main"]["height"]), (1180, 780))
        with self.subTest("huge numbers"), Session("window-state-huge") as s:
            app = Larkfold(s)
            write_state(s, json.dumps({"main": record(4294967295, 4294967295, 2147483647,
                                                      -2147483648)}))
            window = app.launch()
            self.assertTrue(s.is_viewable(window))
            _, state = app.quit(window)
            main = state["main"]
            self.assertLessEqual(max(main["width"], main["height"]), 32767)
            self.assertLessEqual(max(abs(main["x"]), abs(main["y"])), 32768)

    def test_scale_factor_two_stores_physical_pixels(self):
        with Session("window-state-scale", env={"GDK_SCALE": "2"}, screen="3200x2000") as s:
            app = Larkfold(s)
            window = app.launch()
            self.assertEqual(app.page_size(), (1180, 780))
            _, state = app.quit(window)
            main = state["main"]
            self.assertEqual((main["width"], main["height"]), (2360, 1560))
            window = app.launch()
            self.assertEqual(app.page_size(), (1180, 780))
            app.quit(window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
