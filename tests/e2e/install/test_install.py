"""scripts/install.sh in a temporary home: a release tarball installs as a desktop application
(bundle, desktop entry, metainfo, icons, larkfold: handler) whose files validate; xdg-open with a
larkfold: URL starts larkfold or hands the URL to the running one as a deep-link event; the
bundle's own install.sh --uninstall leaves the home as it was."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from file_tree import tree
from larkfold_harness import Answer, Session, wait_until

SOURCE = os.environ["LRK_SOURCE_DIR"]
BUILD = os.environ["LRK_BUILD_DIR"]
VERSION = os.environ["LRK_VERSION"]
BUNDLE_ID = os.environ["LRK_BUNDLE_ID"]
ENTRY = BUNDLE_ID + ".desktop"
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e", "bridge"))
import bridge_pages as pages  # noqa: E402

TEST_KEY = os.path.join(SOURCE, "tests", "fixtures", "keys", "test.pub")
# The window manager's log, which a session writes into the home it runs in.
WM_LOG = os.path.join(".cache", "openbox")
ICON_SIZES = {"32x32": 32, "128x128": 128, "256x256": 256, "512x512": 512}


def release_tarball(folder):
    """A release tarball of the tested build, made by scripts/release.sh."""
    subprocess.run([os.path.join(SOURCE, "scripts", "release.sh"), VERSION, "--from-build", BUILD,
                    "-s", os.path.join(SOURCE, "tests", "fixtures", "keys", "test.key"),
                    "-o", folder, "--base-url", "https://larkfold.app/desktop"],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return os.path.join(folder, "larkfold-%s-linux-x86_64.tar.gz" % VERSION)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def desktop_value(path, key):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    return None


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dist = tempfile.mkdtemp(prefix="lrk-dist-")
        cls.tarball = release_tarball(cls.dist)

    def install(self, s, *args, script=None):
        script = script or os.path.join(SOURCE, "scripts", "install.sh")
        out = subprocess.run([script, *args], env=s.env, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        return out

    def paths(self, s):
        data = s.env["XDG_DATA_HOME"]
        return {"bundle": os.path.join(s.home, ".local", "lib", "larkfold"),
                "entry": os.path.join(data, "applications", ENTRY),
                "metainfo": os.path.join(data, "metainfo", BUNDLE_ID + ".metainfo.xml"),
                "icons": os.path.join(data, "icons", "hicolor"),
                "command": os.path.join(s.home, ".local", "bin", "larkfold")}

    def test_installed_files_validate_and_uninstall_leaves_nothing(self):
        with Session("install-files") as s:
            before = tree(s.home, skip={WM_LOG})
            self.install(s, "--pubkey", TEST_KEY, self.tarball)
            p = self.paths(s)

            with open(os.path.join(p["bundle"], ".larkfold-bundle")) as f:
                self.assertEqual(f.read(), BUNDLE_ID + "\n")
            out = subprocess.run([os.path.join(p["bundle"], "larkfold"), "--version"],
                                 capture_output=True, text=True)
            self.assertEqual(out.stdout, "larkfold %s\n" % VERSION)
            self.assertEqual(os.path.realpath(p["command"]),
                             os.path.join(p["bundle"], "larkfold"))

            for argv in (["desktop-file-validate", p["entry"]],
                         ["appstreamcli", "validate", "--no-net", p["metainfo"]]):
                out = subprocess.run(argv, capture_output=True, text=True)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
            self.assertEqual(desktop_value(p["entry"], "Exec"),
                             os.path.join(p["bundle"], "larkfold") + " %U")
            self.assertEqual(desktop_value(p["entry"], "MimeType"), "x-scheme-handler/larkfold;")
            self.assertEqual(desktop_value(p["entry"], "Icon"), BUNDLE_ID)
            for size, pixels in ICON_SIZES.items():
                icon = os.path.join(p["icons"], size, "apps", BUNDLE_ID + ".png")
                self.assertEqual(png_size(icon), (pixels, pixels), size)

            query = s.x("xdg-mime", "query", "default", "x-scheme-handler/larkfold").strip()
            self.assertEqual(query, ENTRY)

            # Installing again over the installed bundle replaces it in place.
            self.install(s, "--pubkey", TEST_KEY, self.tarball)
            self.assertEqual(sorted(os.listdir(os.path.dirname(p["bundle"]))), ["larkfold"])

            # The bundle's own copy of the script removes everything.
            self.install(s, "--uninstall", script=os.path.join(p["bundle"], "install.sh"))
            self.assertEqual(tree(s.home, skip={WM_LOG}), before)

    def test_xdg_open_starts_larkfold_then_hands_links_to_it(self):
        with Session("install-xdg-open") as s:
            web = s.origin(routes={
                "/manifest.webmanifest": Answer(200, "{}", "application/json"),
                "/lrk": Answer(200, pages.DEEP_LINKS +
                               "<script>window.__current('current');</script>")})
            self.install(s, "--pubkey", TEST_KEY, self.tarball)
            log = open(os.path.join(s.dir, "xdg-open.log"), "ab")

            def xdg_open(url):
                process = subprocess.Popen(["xdg-open", url], env=s.env, stdout=log, stderr=log,
                                           stdin=subprocess.DEVNULL, cwd=s.dir)
                s.processes.append(process)
                return process

            def values(name):
                return [json.loads(r["value"]) for r in web.reports() if r["name"] == name]

            # Nothing runs: xdg-open starts the installed larkfold with the link.
            xdg_open("larkfold://open/x")
            window = s.window_id(timeout=30)
            wait_until(lambda: values("current"), 20, what="the first page to load")
            self.assertEqual(values("current"), [["larkfold://open/x"]])
            pid = int(s.x("xdotool", "getwindowpid", window).strip())
            self.assertEqual(os.path.realpath("/proc/%d/exe" % pid),
                             os.path.join(self.paths(s)["bundle"], "larkfold"))

            # The window's class is what the desktop entry's StartupWMClass names.
            wm_class = s.x("xprop", "-id", window, "WM_CLASS")
            classes = [c.strip().strip('"') for c in wm_class.split("=", 1)[1].split(",")]
            self.assertIn(desktop_value(self.paths(s)["entry"], "StartupWMClass"), classes)

            # larkfold runs: the link reaches it as a deep-link event.
            wait_until(lambda: values("subscribed"), 15, what="the page to subscribe")
            self.assertEqual(xdg_open("larkfold://open/item?id=2").wait(20), 0)
            wait_until(lambda: values("new_url"), 15, what="the new-URL event")
            self.assertEqual(values("new_url"), [["larkfold://open/item?id=2"]])
            os.kill(pid, 15)


if __name__ == "__main__":
    unittest.main(verbosity=2)
