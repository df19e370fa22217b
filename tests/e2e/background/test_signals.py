"""The session's signals: SIGTERM, SIGINT and SIGHUP quit larkfold the way the Quit command does
(the window state is written, exit status 0) without asking anything, and a download that still
runs is cancelled with its partial file removed."""
import json
import os
import signal
import unittest

from larkfold_harness import Answer, Session, wait_until
from window_pages_path import App, click_page, start

STALLED = Answer(200, b"x" * (4 * 1024 * 1024), "application/octet-stream", stall_after=65536,
                 headers={"Content-Disposition": 'attachment; filename="big.bin"'})


def saved_state(s):
    with open(s.state_file()) as f:
        return json.load(f)["main"]


class QuitSignals(unittest.TestCase):
    def test_each_signal_saves_the_window_state_and_exits_0(self):
        with Session("background-signals") as s:
            app = App(s)
            frames = []
            for n, (number, size) in enumerate([(signal.SIGTERM, (900, 600)),
                                                (signal.SIGINT, (800, 560)),
                                                (signal.SIGHUP, (1000, 640))]):
                name = signal.Signals(number).name
                process = s.start()
                app.wait_load(count=n + 1)
                window = s.window_id()
                s.wait_for_placement(window)
                s.x("xdotool", "windowsize", "--sync", window, *map(str, size))
                s.wait_for_placement(window)
                g = s.window_geometry(window)
                process.send_signal(number)
                self.assertEqual(process.wait(15), 0, name)
                self.assertEqual(s.dialogs(), [])
                self.assertIn("[app] %s: quitting" % name, s.larkfold_lines("[app]"))
                # The saved size is this launch's: the window's size less the same frame each
                # time (a size left from the launch before would be off by the resize).
                state = saved_state(s)
                frames.append((g["WIDTH"] - state["width"], g["HEIGHT"] - state["height"]))
            self.assertEqual(len(set(frames)), 1, frames)
            self.assertLess(max(map(abs, frames[0])), 100, frames)

    def test_sigterm_during_a_download_leaves_no_partial_file(self):
        with Session("background-signal-download") as s:
            app, window = start(s, routes={"/big": STALLED})
            click_page(s, window, 300, 320)
            s.wait_for_line(r"^\[download\] started 'big.bin'", 15)
            downloads = os.path.join(s.home, "Downloads")
            # The engine has begun writing into larkfold's private folder there.
            wait_until(lambda: any(files for _, _, files in os.walk(downloads)), 15,
                       what="the partial file")
            s.larkfold.send_signal(signal.SIGTERM)
            self.assertEqual(s.larkfold.wait(15), 0)
            self.assertEqual(s.dialogs(), [], "a signal asks nothing")
            left = [os.path.join(root, name) for root, dirs, files in os.walk(downloads)
                    for name in dirs + files]
            self.assertEqual(left, [])
            self.assertIn("[download] failed 'big.bin': cancelled at quit",
                          s.larkfold_lines("[download]"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
