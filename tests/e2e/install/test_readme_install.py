"""The README's install commands on a fresh checkout, as a user runs them: `bash scripts/install.sh`
builds the release configuration in a build folder that does not exist yet and installs the
whole bundle (the install helper included, no test-only code in it) for the current user;
`bash scripts/install.sh --uninstall` removes it again. The checkout is a copy of the files git
lists in this source tree, in a temporary folder with a temporary home, so nothing is written
into this tree or the real home. One whole release build: minutes."""
import os
import shutil
import subprocess
import tempfile
import unittest

from file_tree import tree

SOURCE = os.environ["LRK_SOURCE_DIR"]
VERSION = os.environ["LRK_VERSION"]
BUNDLE_ID = os.environ["LRK_BUNDLE_ID"]
BUNDLE_FILES = ("larkfold", "larkfold-install-helper", "install.sh", ".larkfold-bundle",
                "share/applications/%s.desktop" % BUNDLE_ID)


def source_files():
    """The source tree's files as git lists them; where git cannot tell (a tree that is no git
    checkout, or one git refuses to read as another user's), every file but the build and
    package folders."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        return sorted(set(listed.stdout.decode().split("\0")) - {""})
    names = []
    for top, folders, files in os.walk(SOURCE):
        folders[:] = [f for f in folders
                      if f != ".git" and not (top == SOURCE and f.startswith(("build", "dist")))]
        names += [os.path.relpath(os.path.join(top, f), SOURCE) for f in files]
    return sorted(names)


def fresh_checkout(folder):
    """Copies the files of this source tree that a clone would hold (with those not yet
    committed), and no build folder."""
    for name in source_files():
        source = os.path.join(SOURCE, name)
        if not os.path.lexists(source):
            continue
        target = os.path.join(folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)


class ReadmeInstall(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lrk-readme-install-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.checkout = os.path.join(self.tmp, "larkfold")
        self.home = os.path.join(self.tmp, "home")
        fresh_checkout(self.checkout)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        # Every build the tests make turns warnings into errors, this release build too (CMake
        # takes CXXFLAGS into a new build folder); a user's build leaves them warnings.
        self.env["CXXFLAGS"] = (self.env.get("CXXFLAGS", "") + " -Werror").strip()
        for folder in (self.env["XDG_DATA_HOME"], self.env["XDG_CONFIG_HOME"]):
            os.makedirs(folder)

    def readme_command(self, *args, timeout):
        result = subprocess.run(["bash", "scripts/install.sh", *args], cwd=self.checkout,
                                env=self.env, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=timeout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-6000:])
        return result

    def test_install_builds_and_installs_the_whole_bundle_then_uninstall_removes_it(self):
        self.assertFalse(os.path.lexists(os.path.join(self.checkout, "build-release")))
        before = tree(self.home)
        bundle = os.path.join(self.home, ".local", "lib", "larkfold")

        result = self.readme_command(timeout=2300)
        self.assertIn("install: larkfold %s installed in %s" % (VERSION, bundle), result.stdout)
        for name in BUNDLE_FILES:
            self.assertTrue(os.path.isfile(os.path.join(bundle, name)), name)
        for program in ("larkfold", "larkfold-install-helper"):
            self.assertTrue(os.access(os.path.join(bundle, program), os.X_OK), program)
        answer = subprocess.run([os.path.join(self.home, ".local", "bin", "larkfold"),
                                 "--version"], capture_output=True, text=True, env=self.env)
        self.assertEqual(answer.stdout, "larkfold %s\n" % VERSION, answer.stderr)
        # The release configuration carries no test-only code: no main-thread check, whose line
        # only test and debug builds can write.
        with open(os.path.join(bundle, "larkfold"), "rb") as f:
            self.assertNotIn(b"ran off the main thread", f.read())

        self.readme_command("--uninstall", timeout=120)
        self.assertEqual(tree(self.home), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
