"""cmake --install gives packagers the same layout as scripts/install.sh: the bundle under
lib/larkfold, the command linking to it, and a desktop entry, metainfo and icons that validate."""
import os
import subprocess
import tempfile
import unittest

BUILD = os.environ["LRK_BUILD_DIR"]
BUNDLE_ID = os.environ["LRK_BUNDLE_ID"]


class CMakeInstall(unittest.TestCase):
    def test_packager_layout(self):
        with tempfile.TemporaryDirectory() as destdir:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                           capture_output=True, env=dict(os.environ, DESTDIR=destdir))
            root = os.path.join(destdir, "usr")
            bundle = os.path.join(root, "lib", "larkfold")
            for name in ("larkfold", ".larkfold-bundle", "install.sh"):
                self.assertTrue(os.path.isfile(os.path.join(bundle, name)), name)
            self.assertEqual(os.readlink(os.path.join(root, "bin", "larkfold")),
                             "../lib/larkfold/larkfold")
            entry = os.path.join(root, "share", "applications", BUNDLE_ID + ".desktop")
            with open(entry) as f:
                self.assertIn("\nExec=/usr/lib/larkfold/larkfold %U\n", f.read())
            metainfo = os.path.join(root, "share", "metainfo", BUNDLE_ID + ".metainfo.xml")
            for argv in (["desktop-file-validate", entry],
                         ["appstreamcli", "validate", "--no-net", metainfo]):
                out = subprocess.run(argv, capture_output=True, text=True)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
            for size in ("32x32", "128x128", "256x256", "512x512"):
                self.assertTrue(os.path.isfile(os.path.join(
                    root, "share", "icons", "hicolor", size, "apps", BUNDLE_ID + ".png")), size)


if __name__ == "__main__":
    unittest.main(verbosity=2)
