"""scripts/install.sh against tarballs it must refuse and a temporary folder too small to unpack
into: it exits non-zero, writes nothing, and the installed larkfold keeps working. Runs inside
tests/harness/sandbox.sh (a private mount namespace, for the small tmpfs)."""
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest

from file_tree import tree

SOURCE = os.environ["LRK_SOURCE_DIR"]
MINISIGN = os.environ.get("LRK_MINISIGN", "minisign")
KEYS = os.path.join(SOURCE, "tests", "fixtures", "keys")
SCRIPT = os.path.join(SOURCE, "scripts", "install.sh")
ENTRY = "[Desktop Entry]\nType=Application\nName=larkfold\nExec=larkfold %U\n"


def bundle_entries(version, extra=None):
    """A small bundle: an executable that answers --version, the marker and a desktop entry."""
    entries = {
        "larkfold": ("dir", 0o755, None),
        "larkfold/larkfold": ("file", 0o755, f"#!/bin/sh\necho larkfold {version}\n".encode()),
        "larkfold/.larkfold-bundle": ("file", 0o644, b"app.larkfold.desktop\n"),
        "larkfold/share": ("dir", 0o755, None),
        "larkfold/share/applications": ("dir", 0o755, None),
        "larkfold/share/applications/app.larkfold.desktop.desktop": ("file", 0o644, ENTRY.encode()),
    }
    entries.update(extra or {})
    return entries


def write_tarball(path, entries, key="test.key"):
    with tarfile.open(path, "w:gz") as tar:
        for name, (kind, mode, data) in entries.items():
            info = tarfile.TarInfo(name)
            info.mode = mode
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            elif kind in ("symlink", "hardlink"):
                info.type = tarfile.SYMTYPE if kind == "symlink" else tarfile.LNKTYPE
                info.linkname = data
                tar.addfile(info)
            elif kind in ("fifo", "chardev"):
                info.type = tarfile.FIFOTYPE if kind == "fifo" else tarfile.CHRTYPE
                info.devmajor, info.devminor = 1, 3
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    subprocess.run([MINISIGN, "-S", "-s", os.path.join(KEYS, key), "-m", path, "-t",
                    "file:x\tversion:1.0.0"], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    return path


class InstallSafety(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lrk-install-safety-")
        self.home = os.path.join(self.tmp, "home")
        self.temp = os.path.join(self.tmp, "temp")
        os.makedirs(self.home)
        os.makedirs(self.temp)
        self.bundle = os.path.join(self.home, ".local", "lib", "larkfold")

    def tearDown(self):
        subprocess.run(["umount", "-q", self.temp], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_install(self, *args):
        env = dict(os.environ, HOME=self.home, TMPDIR=self.temp,
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        return subprocess.run([SCRIPT, "--pubkey", os.path.join(KEYS, "test.pub"), *args],
                              env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=120)

    def install_old(self):
        old = write_tarball(os.path.join(self.tmp, "old.tar.gz"), bundle_entries("1.0.0"))
        result = self.run_install(old)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.installed_version(), "larkfold 1.0.0")

    def installed_version(self):
        return subprocess.run([os.path.join(self.bundle, "larkfold"), "--version"],
                              capture_output=True, text=True).stdout.strip()

    def test_extraction_that_runs_out_of_space_keeps_the_old_install(self):
        self.install_old()
        before = tree(self.home)
        big = bundle_entries("2.0.0", {"larkfold/lib.so": ("file", 0o644, os.urandom(3 << 20))})
        new = write_tarball(os.path.join(self.tmp, "new.tar.gz"), big)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.temp], check=True)
        result = self.run_install(new)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("could not unpack", result.stderr)
        self.assertNotIn("installed in", result.stdout)
        self.assertEqual(tree(self.home), before)
        self.assertEqual(self.installed_version(), "larkfold 1.0.0")
        self.assertEqual(os.listdir(self.temp), [])

    def test_hostile_tarballs_are_refused_with_nothing_written(self):
        self.install_old()
        cases = {
            "device": ({"larkfold/null": ("chardev", 0o666, None)}, "is a device or FIFO"),
            "FIFO": ({"larkfold/pipe": ("fifo", 0o644, None)}, "is a device or FIFO"),
            "setuid": ({"larkfold/su": ("file", 0o4755, b"x")}, "setuid or setgid"),
            "setgid": ({"larkfold/sg": ("file", 0o2755, b"x")}, "setuid or setgid"),
            "absolute link": ({"larkfold/etc": ("symlink", 0o777, "/etc")}, "absolute path"),
            "escaping link": ({"larkfold/up": ("symlink", 0o777, "../..")},
                              "links outside the bundle"),
            "link through a link": ({"larkfold/self": ("symlink", 0o777, "."),
                                     "larkfold/out": ("symlink", 0o777, "self/../..")},
                                    "links through another link"),
            "written through a link": ({"larkfold/share2": ("symlink", 0o777, "share"),
                                        "larkfold/share2/x": ("file", 0o644, b"x")},
                                       "written through a link"),
            "hard link": ({"larkfold/h": ("hardlink", 0o644, "larkfold/larkfold")},
                          "is a hard link"),
            "dot-dot path": ({"larkfold/../escaped": ("file", 0o644, b"x")},
                             "not a plain path"),
            "absolute path": ({"/tmp/escaped": ("file", 0o644, b"x")}, "absolute path"),
            "wrong top folder": ({"other/file": ("file", 0o644, b"x")},
                                 "not inside the top folder larkfold/"),
        }
        before = tree(self.home)
        for name, (extra, reason) in cases.items():
            with self.subTest(name):
                tarball = write_tarball(os.path.join(self.tmp, "hostile.tar.gz"),
                                        bundle_entries("2.0.0", extra))
                result = self.run_install(tarball)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(reason, result.stderr)
                self.assertEqual(tree(self.home), before)
                self.assertEqual(os.listdir(self.temp), [])
                self.assertFalse(os.path.lexists("/tmp/escaped"))
        with self.subTest("bad signature"):
            tarball = write_tarball(os.path.join(self.tmp, "other.tar.gz"),
                                    bundle_entries("2.0.0"), key="other.key")
            result = self.run_install(tarball)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("the signature does not verify", result.stderr)
            self.assertEqual(tree(self.home), before)
        with self.subTest("no signature"):
            os.remove(tarball + ".minisig")
            result = self.run_install(tarball)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("has no signature", result.stderr)
            self.assertEqual(tree(self.home), before)
        self.assertEqual(self.installed_version(), "larkfold 1.0.0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
