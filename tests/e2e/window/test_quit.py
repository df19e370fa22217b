"""Quitting while a download runs asks first: "Cancel" keeps larkfold and its download
running, "Quit" quits; with nothing running, Ctrl+Q quits at once."""
import unittest

from larkfold_harness import Answer, Session, wait_until
from window_pages import click_page, focus, start

STALLED = Answer(200, b"x" * (4 * 1024 * 1024), "application/octet-stream", stall_after=65536,
                 headers={"Content-Disposition": 'attachment; filename="big.bin"'})


class QuitQuestion(unittest.TestCase):
    def test_quitting_during_a_download_asks_first(self):
        with Session("window-quit") as s:
            app, window = start(s, routes={"/big": STALLED})
            click_page(s, window, 300, 320)
            s.wait_for_line(r"^\[download\] started 'big.bin'", 15)
            # (the keys that answer the question, whether larkfold then quits)
            for keys, quits in [(("Escape",), False), (("shift+Tab", "Return"), True)]:
                focus(s, window)
                s.key("ctrl+q")
                dialog = s.wait_for_dialog()
                s.answer_dialog(dialog, *keys)
                if quits:
                    self.assertEqual(s.larkfold.wait(10), 0)
                else:
                    self.assertIsNone(s.larkfold.poll())
                    self.assertEqual([l for l in s.larkfold_lines("[download] failed")], [])

    def test_with_nothing_running_ctrl_q_quits_at_once(self):
        with Session("window-quit-idle") as s:
            app, window = start(s)
            s.key("ctrl+q")
            self.assertEqual(s.larkfold.wait(10), 0)
            self.assertEqual(s.dialogs(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
