"""Web content runs in WebKit's sandbox: the web process has a system-call filter and does not
see the user's files. Where the sandbox is off, larkfold says so once and runs without it.
larkfold runs as an unprivileged user here, as on a user's desktop: a web process of root's
would keep capabilities that a user's does not have."""
import os
import subprocess
import unittest

from larkfold_harness import Session, process_status, wait_until
from browser_pages import lines, page, sees, start_on

BUBBLEWRAP = "/usr/bin/bwrap"
USER = "nobody"
DANGEROUS = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"


def plant_secret(session):
    """A private key in the user's ~/.ssh, as a web process that broke out would look for."""
    folder = os.path.join(session.home, ".ssh")
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "id_ed25519")
    with open(path, "w") as f:
        f.write("secret\n")
    os.chmod(path, 0o600)
    for name in (folder, path):
        os.chown(name, session.user.pw_uid, session.user.pw_gid)
    return path


def web_processes_of_the_user(session):
    """The web processes, once there is one; each runs as the session's user."""
    processes = wait_until(session.web_processes, 10, what="a web process")
    for pid in processes:
        ids = process_status(pid).get("Uid", "").split()
        assert ids and all(int(i) == session.user.pw_uid for i in ids), (pid, ids)
    return processes


class Sandbox(unittest.TestCase):
    def test_the_web_process_runs_in_the_sandbox(self):
        with Session("browser-sandbox", user=USER) as s:
            secret = plant_secret(s)
            start_on(s, {"/lrk": page("entry")})
            for pid in web_processes_of_the_user(s):
                self.assertEqual(process_status(pid).get("Seccomp", "").strip(), "2")
                self.assertFalse(sees(pid, secret), "the web process sees the user's ~/.ssh")
            # larkfold itself sees the file: the check above can fail.
            self.assertTrue(sees(s.larkfold.pid, secret))
            self.assertEqual(lines(s, "[web] sandbox"), [])

    def test_the_variable_that_switches_the_sandbox_off_is_said(self):
        # WebKit reads the variable itself and any value but "0" switches the sandbox off, the
        # empty one too: larkfold honours a developer's choice, but aloud.
        said = "[web] sandbox unavailable: %s is set; pages run without it" % DANGEROUS
        for value, off in (("1", True), ("", True), ("0", False)):
            with self.subTest(value=value), \
                    Session("browser-sandbox-off", user=USER, env={DANGEROUS: value}) as s:
                secret = plant_secret(s)
                start_on(s, {"/lrk": page("entry")})
                self.assertEqual(lines(s, "[web] sandbox"), [said] if off else [])
                for pid in web_processes_of_the_user(s):
                    self.assertEqual(process_status(pid).get("Seccomp", "").strip(),
                                     "0" if off else "2")
                    self.assertEqual(sees(pid, secret), off, "what the web process sees")

    def test_without_bubblewrap_pages_run_unsandboxed(self):
        # The test runs in a mount namespace of its own: the program disappears for it only.
        subprocess.run(["mount", "--bind", "/dev/null", BUBBLEWRAP], check=True)
        self.addCleanup(subprocess.run, ["umount", BUBBLEWRAP], check=True)
        with Session("browser-no-sandbox", user=USER) as s:
            start_on(s, {"/lrk": page("entry")})
            self.assertEqual(lines(s, "[web] sandbox"),
                             ["[web] sandbox unavailable: bubblewrap is not installed "
                              "(/usr/bin/bwrap); pages run without it"])
            processes = web_processes_of_the_user(s)
            self.assertEqual(process_status(processes[0]).get("Seccomp", "").strip(), "0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
