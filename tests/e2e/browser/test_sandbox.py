"""Web content runs in WebKit's sandbox: the web process has a system-call filter and does not
see the user's files. Where the sandbox cannot start, larkfold says so once and runs without it."""
import os
import subprocess
import unittest

from larkfold_harness import Session, process_status, wait_until
from browser_pages import lines, page, start_on

BUBBLEWRAP = "/usr/bin/bwrap"


def plant_secret(session):
    """A private key in the user's ~/.ssh, as a web process that broke out would look for."""
    folder = os.path.join(session.home, ".ssh")
    os.makedirs(folder)
    with open(os.path.join(folder, "id_ed25519"), "w") as f:
        f.write("secret\n")
    return os.path.join(folder, "id_ed25519")


class Sandbox(unittest.TestCase):
    def test_the_web_process_runs_in_the_sandbox(self):
        with Session("browser-sandbox") as s:
            secret = plant_secret(s)
            start_on(s, {"/lrk": page("entry")})
            processes = wait_until(s.web_processes, 10, what="a web process")
            for pid in processes:
                self.assertEqual(process_status(pid).get("Seccomp", "").strip(), "2")
                self.assertFalse(os.path.exists("/proc/%d/root%s" % (pid, secret)),
                                 "the web process sees the user's ~/.ssh")
            # This process sees the file through its own root: the check above can fail.
            self.assertTrue(os.path.exists("/proc/%d/root%s" % (s.larkfold.pid, secret)))
            self.assertEqual(lines(s, "[web] sandbox"), [])

    def test_without_bubblewrap_pages_run_unsandboxed(self):
        # The test runs in a mount namespace of its own: the program disappears for it only.
        subprocess.run(["mount", "--bind", "/dev/null", BUBBLEWRAP], check=True)
        self.addCleanup(subprocess.run, ["umount", BUBBLEWRAP], check=True)
        with Session("browser-no-sandbox") as s:
            start_on(s, {"/lrk": page("entry")})
            self.assertEqual(lines(s, "[web] sandbox"),
                             ["[web] sandbox unavailable: bubblewrap is not installed "
                              "(/usr/bin/bwrap); pages run without it"])
            processes = wait_until(s.web_processes, 10, what="a web process")
            self.assertEqual(process_status(processes[0]).get("Seccomp", "").strip(), "0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
