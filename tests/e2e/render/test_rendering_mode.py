"""The rendering mode: one "[render]" line before the first page, and the splash page drawn
with the mode chosen, on a machine without a GPU as with the user's own WebKit settings."""
import glob
import unittest

from larkfold_harness import Session, wait_until

NO_GPU = not glob.glob("/dev/dri/renderD*")


def notice_drawn(session):
    return session.splash_notice_drawn("splash")


class RenderingMode(unittest.TestCase):
    # No origin runs: the splash page's probe is refused at once and the page draws its notice.

    def test_start_without_a_gpu_draws_the_splash(self):
        with Session("render-no-gpu") as s:
            s.start()
            wait_until(lambda: notice_drawn(s), 10, what="the splash page's notice")
            lines = s.larkfold_lines("[render]")
            self.assertEqual(len(lines), 1, lines)
            # The harness sets WEBKIT_DISABLE_DMABUF_RENDERER, as a user may: it wins.
            dmabuf = "DMA-BUF renderer as the environment says (WEBKIT_DISABLE_DMABUF_RENDERER set)"
            if NO_GPU:
                self.assertEqual(lines[0], "[render] hardware acceleration never (no GPU render "
                                 "node in /dev/dri); " + dmabuf)
            else:
                self.assertTrue(lines[0].endswith("; " + dmabuf), lines[0])

    def test_the_users_settings_win(self):
        cases = [({"WEBKIT_FORCE_COMPOSITING_MODE": "1"},
                  "[render] hardware acceleration as the environment says "
                  "(WEBKIT_FORCE_COMPOSITING_MODE set); "),
                 ({"WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
                  "[render] hardware acceleration as the environment says "
                  "(WEBKIT_DISABLE_COMPOSITING_MODE set); ")]
        for env, start in cases:
            with self.subTest(env=env), Session("render-user") as s:
                s.start(env=env)
                wait_until(lambda: notice_drawn(s), 10, what="the splash page's notice")
                lines = s.larkfold_lines("[render]")
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(start), lines[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
