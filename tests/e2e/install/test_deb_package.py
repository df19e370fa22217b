"""The Debian package: scripts/package-deb.sh builds it from this build tree, lintian finds no
error in it, dpkg installs it into the real /usr, the installed larkfold answers and leaves
updates to the package manager, and dpkg removes every file it installed.

This test changes the machine: it needs root and dpkg (CI has both) and is skipped otherwise,
or when a larkfold package or /usr/lib/larkfold is there already. It removes the package in
every case."""
import io
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import larkfold_harness
from larkfold_harness import Session, wait_until

SOURCE = os.environ["LRK_SOURCE_DIR"]
BUILD = os.environ["LRK_BUILD_DIR"]
VERSION = os.environ["LRK_VERSION"]
BUNDLE_ID = os.environ["LRK_BUNDLE_ID"]
PACKAGED_LINE = "[updater] installed by the system's package manager; updates come from it"


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True)


def why_not_here():
    """Why this machine cannot run the test, or None."""
    if not shutil.which("dpkg") or not shutil.which("dpkg-deb"):
        return "dpkg is missing"
    if os.geteuid() != 0 or not os.access("/var/lib/dpkg", os.W_OK):
        return "installing a package into /usr needs root"
    if run("dpkg-query", "-W", "larkfold").returncode == 0:
        return "a larkfold package is installed already; it is left alone"
    if os.path.lexists("/usr/lib/larkfold") or os.path.lexists("/usr/bin/larkfold"):
        return "/usr already holds a larkfold; it is left alone"
    return None


class DebianPackage(unittest.TestCase):
    def setUp(self):
        reason = why_not_here()
        if reason:
            self.skipTest(reason)
        self.out = tempfile.mkdtemp(prefix="lrk-deb-")
        self.addCleanup(shutil.rmtree, self.out, ignore_errors=True)

    def test_build_check_install_run_and_remove(self):
        built = run(os.path.join(SOURCE, "scripts", "package-deb.sh"), "-b", BUILD, "-o", self.out)
        self.assertEqual(built.returncode, 0, built.stderr)
        package = built.stdout.strip().splitlines()[-1]
        self.assertRegex(os.path.basename(package), r"^larkfold_%s_amd64\.deb$"
                         % re.escape(VERSION.replace("-", "~")))
        fields = run("dpkg-deb", "--field", package, "Depends").stdout
        for needed in ("libwebkit2gtk-4.1-0", "bubblewrap", "xdg-dbus-proxy"):
            self.assertIn(needed, fields)
        contents = run("dpkg-deb", "--contents", package).stdout
        self.assertNotIn(".larkfold-bundle", contents)
        # Whatever the build's owner and umask: every entry is root's, folders and programs
        # 0755, other files 0644.
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True,
                               capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(files)) as tar:
            loose = {m.name: "%s:%s %o" % (m.uname, m.gname, m.mode) for m in tar.getmembers()
                     if (m.uid, m.gid, m.uname, m.gname) != (0, 0, "root", "root")
                     or (m.isdir() and m.mode != 0o755)
                     or (m.isfile() and m.mode not in (0o755, 0o644))
                     or not (m.isfile() or m.isdir() or m.issym())}
        self.assertEqual(loose, {})

        self.assertTrue(shutil.which("lintian"), "lintian is missing (scripts/setup.sh)")
        checked = run("lintian", package)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)

        self.addCleanup(run, "dpkg", "--purge", "larkfold")
        installed = run("dpkg", "-i", package)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        files = [path for path in run("dpkg-query", "-L", "larkfold").stdout.splitlines()
                 if path.startswith("/usr/") and not os.path.isdir(path)]
        for path in ("/usr/bin/larkfold", "/usr/lib/larkfold/larkfold",
                     "/usr/share/applications/%s.desktop" % BUNDLE_ID,
                     "/usr/share/metainfo/%s.metainfo.xml" % BUNDLE_ID,
                     "/usr/share/icons/hicolor/512x512/apps/%s.png" % BUNDLE_ID):
            self.assertIn(path, files)
        answer = run("/usr/bin/larkfold", "--version")
        self.assertEqual(answer.returncode, 0, answer.stderr)
        self.assertIn(VERSION, answer.stdout)

        # The installed copy leaves its updates to the package manager: one line at startup,
        # and the menu's update check says the same in a dialog.
        larkfold_harness.LARKFOLD = "/usr/bin/larkfold"
        with Session("install-deb") as s:
            s.start()
            s.wait_for_line("^" + re.escape(PACKAGED_LINE) + "$", 15)
            s.activate_action("item-check-for-updates")
            dialog = s.wait_for_dialog(15)
            s.answer_dialog(dialog, "Return")
            self.assertEqual([l for l in s.larkfold_lines() if l.startswith("[updater]")],
                             [PACKAGED_LINE])

        removed = run("dpkg", "-r", "larkfold")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual([path for path in files if os.path.lexists(path)], [])
        self.assertFalse(os.path.lexists("/usr/lib/larkfold"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
