"""The rendering mode: one "[render]" line before the first page, the splash page drawn, and on
a machine without a GPU no GL driver in the web process unless the user's environment asks."""
import glob
import os
import re
import subprocess
import unittest

from larkfold_harness import Session, wait_until

NO_GPU = not glob.glob("/dev/dri/renderD*")
# Shared objects that mean a GL driver was loaded (Mesa's llvmpipe comes with libgallium/LLVM).
GL_DRIVER = re.compile(r"libgallium|_dri\.so|libLLVM|libEGL_mesa|libGLX_mesa")


def render_lines(session):
    return session.larkfold_lines("[render]")


def descendants(pid):
    table = {}
    for name in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
            table[int(name)] = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            pass
    found, grew = {pid}, True
    while grew:
        more = {p for p, parent in table.items() if parent in found} - found
        found |= more
        grew = bool(more)
    return found - {pid}


def web_process_maps(session):
    """The memory maps of larkfold's web process, once it runs."""
    def find():
        for p in descendants(session.larkfold.pid):
            try:
                with open("/proc/%d/cmdline" % p, "rb") as f:
                    if b"WebKitWebProcess" not in f.read():
                        continue
                with open("/proc/%d/maps" % p) as f:
                    return f.read()
            except OSError:
                pass
        return None
    return wait_until(find, 15, what="the web process")


def notice_drawn(session):
    """Whether the splash page's "no connection · retry" line is drawn: light pixels near the
    window's centre on the page's dark surface."""
    g = session.window_geometry(session.window_id())
    path = session.screenshot(os.path.join(session.dir, "splash.png"))
    cx, cy = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
    out = subprocess.run(["convert", path, "-crop", "240x24+%d+%d" % (cx - 120, cy - 12),
                          "-format", "%[fx:maxima.intensity]", "info:"],
                         capture_output=True, text=True).stdout
    return float(out or 0) > 0.4


class RenderingMode(unittest.TestCase):
    def test_start_without_a_gpu_draws_the_splash_without_gl(self):
        # No origin: the splash page's probe is refused and it draws its notice, which only
        # the page can draw (the window's own background is the same dark colour).
        with Session("render-default") as s:
            s.start()
            wait_until(lambda: notice_drawn(s), 10, what="the splash page's notice")
            lines = render_lines(s)
            self.assertEqual(len(lines), 1, lines)
            # The harness's WEBKIT_DISABLE_DMABUF_RENDERER is the user's and wins.
            self.assertIn("; DMA-BUF renderer as the environment says "
                          "(WEBKIT_DISABLE_DMABUF_RENDERER set)", lines[0])
            if not NO_GPU:
                self.skipTest("this machine has a render node: " + lines[0])
            self.assertEqual(lines[0], "[render] hardware acceleration never (no GPU render "
                             "node in /dev/dri); DMA-BUF renderer as the environment says "
                             "(WEBKIT_DISABLE_DMABUF_RENDERER set)")
            loaded = sorted(set(GL_DRIVER.findall(web_process_maps(s))))
            self.assertEqual(loaded, [], "the web process loaded a GL driver")

    def test_the_users_environment_wins(self):
        with Session("render-user") as s:
            s.start(env={"WEBKIT_FORCE_COMPOSITING_MODE": "1"})
            wait_until(lambda: notice_drawn(s), 10, what="the splash page's notice")
            lines = render_lines(s)
            self.assertEqual(len(lines), 1, lines)
            self.assertTrue(lines[0].startswith(
                "[render] hardware acceleration as the environment says "
                "(WEBKIT_FORCE_COMPOSITING_MODE set); "), lines[0])
            if NO_GPU:
                # Composited as asked, through the software rasteriser: the check above sees it.
                wait_until(lambda: GL_DRIVER.search(web_process_maps(s)), 10,
                           what="a GL driver in the web process")


if __name__ == "__main__":
    unittest.main(verbosity=2)
