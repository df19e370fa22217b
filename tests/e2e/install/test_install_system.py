"""install.sh --system, run by root with the loosest umask: whoever owned what it installs from (a
release tarball a user unpacked in their own folder, a tarball whose entries anybody may write),
everything it puts in /opt and /usr/local is root's, with no group or other write and no set-id
bit, so no user can change what root and every user run. A bundle whose desktop files link out
of it is refused before anything is written. A user who installs the folder for themselves keeps
their own modes, without set-id bits. Runs inside tests/harness/sandbox.sh, whose private
mount namespace lets each test give /opt and /usr/local an empty tmpfs."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from file_tree import tree
from test_install_safety import KEYS, SCRIPT, bundle_entries, write_tarball

USER = 65534  # nobody: owns the unpacked tarball
SYSTEM_DIRS = ("/opt", "/usr/local")
BUNDLE = "/opt/larkfold"


def loose_entries(version):
    """A bundle with the real install.sh whose every folder and file anybody may write."""
    with open(SCRIPT, "rb") as f:
        script = f.read()
    entries = bundle_entries(version, {
        "larkfold/install.sh": ("file", 0o755, script),
        "larkfold/lib": ("dir", 0o755, None),
        "larkfold/lib/data": ("file", 0o644, b"data\n"),
        "larkfold/lib/current": ("symlink", 0o777, "data"),
    })
    return {name: (kind, mode | (0o022 if kind in ("file", "dir") else 0), data)
            for name, (kind, mode, data) in entries.items()}


def not_roots(*roots):
    """Every path below the roots (the roots included) that is not root's, that group or others
    may write, or that carries a set-id bit, with what is wrong."""
    found = {}
    for top in roots:
        for folder, dirs, files in os.walk(top):
            for path in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                st = os.lstat(path)
                if (st.st_uid, st.st_gid) != (0, 0):
                    found[path] = "owner %d:%d" % (st.st_uid, st.st_gid)
                elif not stat.S_ISLNK(st.st_mode) and st.st_mode & 0o6022:
                    found[path] = "mode %o" % stat.S_IMODE(st.st_mode)
    return found


def why_not_here():
    if os.environ.get("LRK_IN_SANDBOX") != "1":
        return "needs the private mount namespace of tests/harness/sandbox.sh"
    probe = tempfile.NamedTemporaryFile()
    try:
        os.chown(probe.name, USER, USER)
    except OSError:
        return "needs root that may give files to other users"
    finally:
        probe.close()
    return None


class SystemInstall(unittest.TestCase):
    def setUp(self):
        reason = why_not_here()
        if reason:
            self.skipTest(reason)
        for folder in SYSTEM_DIRS:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", folder],
                           check=True)
            self.addCleanup(subprocess.run, ["umount", "-l", folder])
        self.tmp = tempfile.mkdtemp(prefix="lrk-system-install-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        os.chmod(self.tmp, 0o755)

    def run_as_root(self, argv, cwd=None):
        """An administrator's command, with a umask that would leave every new file writable."""
        return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, umask=0,
                              stdin=subprocess.DEVNULL, timeout=120)

    def unpacked_by_user(self, extra_links=None):
        """A signed tarball unpacked, modes kept, by an ordinary user into a folder of their own,
        who then sets set-id bits and adds the given links."""
        home = tempfile.mkdtemp(prefix="user-", dir=self.tmp)
        os.chown(home, USER, USER)
        tarball = write_tarball(os.path.join(self.tmp, "release.tar.gz"), loose_entries("2.0.0"))
        os.chmod(tarball, 0o644)
        as_user = dict(user=USER, group=USER, extra_groups=[], cwd=home, check=True)
        subprocess.run(["tar", "-xpzf", tarball], **as_user)
        bundle = os.path.join(home, "larkfold")
        for name, target in (extra_links or {}).items():
            os.makedirs(os.path.dirname(os.path.join(bundle, name)), exist_ok=True)
            os.symlink(target, os.path.join(bundle, name))
        subprocess.run(["chown", "-hR", "%d:%d" % (USER, USER), bundle], check=True)
        subprocess.run(["chmod", "u+s", "larkfold/larkfold"], **as_user)
        subprocess.run(["chmod", "g+s", "larkfold/lib"], **as_user)
        return home, bundle

    def assert_installed_as_roots(self, source):
        self.assertEqual(not_roots(*SYSTEM_DIRS), {})
        self.assertEqual(tree(BUNDLE), tree(source))
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(BUNDLE, "larkfold")).st_mode), 0o755)
        self.assertEqual(os.readlink("/usr/local/bin/larkfold"), BUNDLE + "/larkfold")
        self.assertTrue(os.path.isfile(
            "/usr/local/share/applications/app.larkfold.desktop.desktop"))

    def test_an_unpacked_tarball_in_a_users_folder_is_installed_as_roots(self):
        home, bundle = self.unpacked_by_user()
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(bundle, "larkfold")).st_mode), 0o4777)
        result = self.run_as_root(["larkfold/install.sh", "--system"], cwd=home)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("installed in " + BUNDLE, result.stdout)
        self.assert_installed_as_roots(bundle)

    def test_a_tarball_anybody_may_write_is_installed_as_roots(self):
        tarball = write_tarball(os.path.join(self.tmp, "release.tar.gz"), loose_entries("2.0.0"))
        result = self.run_as_root([SCRIPT, "--system", "--pubkey", os.path.join(KEYS, "test.pub"),
                                   tarball])
        self.assertEqual(result.returncode, 0, result.stderr)
        unpacked = os.path.join(self.tmp, "unpacked")
        os.mkdir(unpacked)
        subprocess.run(["tar", "-xzf", tarball, "-C", unpacked], check=True)
        self.assert_installed_as_roots(os.path.join(unpacked, "larkfold"))

    def test_the_user_installing_for_themselves_keeps_their_modes_without_set_id_bits(self):
        home, bundle = self.unpacked_by_user()
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"))
        result = subprocess.run(["larkfold/install.sh"], cwd=home, env=env, user=USER, group=USER,
                                extra_groups=[], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        installed = os.path.join(home, ".local", "lib", "larkfold")
        self.assertEqual(tree(installed), tree(bundle))
        modes = {name: stat.S_IMODE(os.lstat(os.path.join(installed, name)).st_mode)
                 for name in ("larkfold", "lib", "lib/data")}
        self.assertEqual(modes, {"larkfold": 0o777, "lib": 0o777, "lib/data": 0o666})
        self.assertEqual(os.lstat(os.path.join(installed, "larkfold")).st_uid, USER)

    def test_desktop_files_that_link_out_of_the_bundle_are_refused(self):
        secret = os.path.join(self.tmp, "secret")
        with open(secret, "w") as f:
            f.write("root's only\n")
        os.chmod(secret, 0o600)
        cases = {
            "metainfo to an absolute path": {
                "share/metainfo/app.larkfold.desktop.metainfo.xml": secret},
            "icon linking up out of the bundle": {
                "share/icons/hicolor/32x32/apps/app.larkfold.desktop.png": "../" * 12 + secret},
        }
        for name, links in cases.items():
            with self.subTest(name):
                home, _ = self.unpacked_by_user(links)
                result = self.run_as_root(["larkfold/install.sh", "--system"], cwd=home)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("is not a file inside it; nothing was installed", result.stderr)
                self.assertEqual([os.listdir(folder) for folder in SYSTEM_DIRS], [[], []])


if __name__ == "__main__":
    unittest.main(verbosity=2)
