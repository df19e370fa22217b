"""The update flow in the real larkfold: the startup run finds a signed update on the local HTTPS
update server, the dialogs are answered in the X session, the installed bundle (a copy of the
larkfold binary in a temporary folder) is replaced, and the restart runs the new executable."""
import base64
import hashlib
import io
import json
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

import larkfold_harness
from larkfold_harness import Answer, Session, wait_until

KEYS = os.environ["LRK_KEYS_DIR"]
MINISIGN = os.environ.get("LRK_MINISIGN", "minisign")
MANIFEST = "/desktop/latest.json"
PACKAGE = "/desktop/larkfold-0.4.0.tar.gz"

# The new bundle: an executable that leaves a mark beside itself when it runs, and notes that it
# started as a version that showed its window does.
NEW_EXECUTABLE = (b'#!/bin/sh\necho "larkfold 0.4.0 $*" > "$(dirname "$0")/new-version-ran"\n'
                  b'echo 0.4.0 > "$(dirname "$0")/../.larkfold.started"\n')
# A new version that cannot start.
BROKEN_EXECUTABLE = b"#!/bin/sh\nexit 3\n"


def package_bytes(executable=NEW_EXECUTABLE):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w:gz") as tar:
        top = tarfile.TarInfo("larkfold")
        top.type, top.mode = tarfile.DIRTYPE, 0o755
        tar.addfile(top)
        exe = tarfile.TarInfo("larkfold/larkfold")
        exe.mode, exe.size = 0o755, len(executable)
        tar.addfile(exe, io.BytesIO(executable))
        notes = tarfile.TarInfo("larkfold/notes.txt")
        notes.mode, notes.size = 0o644, 3
        tar.addfile(notes, io.BytesIO(b"new"))
    return raw.getvalue()


def sign(data, key):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "pkg")
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run([MINISIGN, "-S", "-s", os.path.join(KEYS, key), "-m", path,
                        "-t", "file:larkfold-0.4.0.tar.gz\tversion:0.4.0"],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(path + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode()


def tree_hash(root):
    digest = hashlib.sha256()
    for folder, dirs, files in sorted(os.walk(root)):
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            digest.update(("%s %o\n" % (os.path.relpath(path, root), st.st_mode)).encode())
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    digest.update(f.read())
    return digest.hexdigest()


class AppUpdate(unittest.TestCase):
    def setUp(self):
        self.apps = tempfile.mkdtemp(prefix="lrk-apps-")
        self.bundle = os.path.join(self.apps, "larkfold")
        os.makedirs(self.bundle)
        shutil.copy2(larkfold_harness.LARKFOLD, os.path.join(self.bundle, "larkfold"))
        # The marker that makes the folder a larkfold bundle, as the install script writes it.
        with open(os.path.join(self.bundle, ".larkfold-bundle"), "w") as f:
            f.write("app.larkfold.desktop\n")
        self.saved_binary = larkfold_harness.LARKFOLD
        larkfold_harness.LARKFOLD = os.path.join(self.bundle, "larkfold")

    def tearDown(self):
        larkfold_harness.LARKFOLD = self.saved_binary
        shutil.rmtree(self.apps, ignore_errors=True)

    def serve(self, session, signature_key="test.key", version="0.4.0", manifest_answer=None,
              package_answer=None, executable=NEW_EXECUTABLE):
        """The update server; `manifest_answer` / `package_answer`: Answer keyword arguments
        that make it misbehave (hang, stall_after, drip_every)."""
        package = package_bytes(executable)
        manifest = {"version": version, "notes": "test", "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {"linux-x86_64-app": {
                        "url": "https://larkfold.app" + PACKAGE,
                        "signature": sign(package, signature_key)}}}
        return session.origin(routes={
            MANIFEST: Answer(200, json.dumps(manifest), content_type="application/json",
                             **(manifest_answer or {})),
            PACKAGE: Answer(200, package, content_type="application/octet-stream",
                            **(package_answer or {})),
        })

    def dialog(self, s, timeout=15.0):
        return s.wait_for_dialog(timeout)

    def answer(self, s, window, key):
        s.answer_dialog(window, key)

    def updater_lines(self, s):
        return [line for line in s.stderr_lines() if line.startswith("[updater]")]

    def test_update_then_restart_runs_the_new_executable(self):
        with Session("updater-install") as s:
            server = self.serve(s)
            started = time.monotonic()
            s.start()
            question = self.dialog(s)
            self.assertGreaterEqual(time.monotonic() - started, 3.0, "the startup run waits 3 s")
            self.assertEqual(len(server.requests_to(PACKAGE)), 0, "nothing downloaded before yes")
            self.answer(s, question, "Return")  # "update" is the default button
            server.wait_for_request(PACKAGE, timeout=15)
            restart = self.dialog(s)
            # The previous version is kept beside the new one until the new one has started.
            self.assertEqual(sorted(os.listdir(self.apps)), [".larkfold.previous", "larkfold"])
            with open(os.path.join(self.bundle, "larkfold"), "rb") as f:
                self.assertEqual(f.read(), NEW_EXECUTABLE)
            # The package carries no marker: the installed bundle's is kept for the next update.
            self.assertTrue(os.path.isfile(os.path.join(self.bundle, ".larkfold-bundle")))
            self.answer(s, restart, "Return")  # "restart"
            marker = os.path.join(self.bundle, "new-version-ran")
            wait_until(lambda: os.path.exists(marker), 15, what="the new executable to run")
            wait_until(lambda: os.listdir(self.apps) == ["larkfold"], 15,
                       what="the previous version to go once the new one started")
            self.assertEqual(self.updater_lines(s), [])
            request = server.requests_to(PACKAGE)[0]
            headers = {k.lower(): v for k, v in request.headers.items()}
            self.assertEqual(headers["accept"], "application/octet-stream")
            self.assertEqual(headers["user-agent"], "larkfold-updater/0.3.0")

    def test_dismissing_the_question_downloads_nothing(self):
        with Session("updater-later") as s:
            server = self.serve(s)
            before = tree_hash(self.bundle)
            s.start()
            self.answer(s, self.dialog(s), "Escape")
            # Quitting stops and joins the background run: it has ended once larkfold has.
            s.activate_action("quit")
            self.assertEqual(s.larkfold.wait(30), 0)
            self.assertEqual(len(server.requests_to(PACKAGE)), 0)
            self.assertEqual(tree_hash(self.bundle), before)
            self.assertEqual(self.updater_lines(s), [])

    def test_package_signed_with_another_key_is_not_installed(self):
        with Session("updater-bad-signature") as s:
            server = self.serve(s, signature_key="other.key")
            before = tree_hash(self.bundle)
            s.start()
            self.answer(s, self.dialog(s), "Return")
            s.wait_for_line(r"^\[updater\] ", timeout=15)
            self.assertEqual(self.updater_lines(s), [
                "[updater] download_and_install failed: the signature was made with a different "
                "key than the update-signing key"])
            # That line ends the run; a restart question would have been asked before it.
            s.main_loop_barrier()
            self.assertEqual(tree_hash(self.bundle), before)
            self.assertEqual(s.dialogs(), [], "no restart question")
            self.assertEqual(len(server.requests_to(PACKAGE)), 1)

    def test_release_that_cannot_start_is_rolled_back_and_not_offered_again(self):
        with open(larkfold_harness.LARKFOLD, "rb") as f:
            old_binary = hashlib.sha256(f.read()).hexdigest()
        with Session("updater-rollback") as s:
            server = self.serve(s, executable=BROKEN_EXECUTABLE)
            process = s.start()
            self.answer(s, self.dialog(s), "Return")  # "update"
            self.answer(s, self.dialog(s), "Return")  # "restart"
            s.wait_for_line(r"^\[updater\] rolled back to ", timeout=30)
            # The previous version runs again (the same process, its executable put back) and
            # its startup run does not offer the version that did not start.
            s.wait_for_line(r"^\[updater\] 0\.4\.0 is not offered", timeout=30)
            self.assertIsNone(process.poll())
            self.assertEqual(self.updater_lines(s), [
                "[updater] rolled back to 0.3.0: 0.4.0 did not start",
                "[updater] 0.4.0 is not offered: it did not start after an earlier update"])
            self.assertEqual(s.dialogs(), [])
            self.assertEqual(len(server.requests_to(MANIFEST)), 2)
            self.assertEqual(len(server.requests_to(PACKAGE)), 1)
            with open(os.path.join(self.bundle, "larkfold"), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), old_binary)
            self.assertEqual(os.listdir(self.apps), ["larkfold"])

    def test_quit_is_not_held_by_the_network(self):
        # The server stalls (headers never sent, or part of the body then silence) or drips one
        # byte every 5 s; quitting ends the process at once and leaves nothing behind.
        cases = {
            "stalled manifest": ({"hang": True}, None, "check"),
            "dripping manifest": ({"drip_every": 5}, None, "check"),
            "stalled package": (None, {"stall_after": 100}, "download_and_install"),
            "dripping package": (None, {"drip_every": 5}, "download_and_install"),
        }
        for name, (manifest_answer, package_answer, step) in cases.items():
            with self.subTest(name), Session("updater-quit-" + name.replace(" ", "-")) as s:
                before = tree_hash(self.bundle)
                server = self.serve(s, manifest_answer=manifest_answer,
                                    package_answer=package_answer)
                process = s.start()
                if package_answer:
                    self.answer(s, self.dialog(s), "Return")
                    server.wait_for_request(PACKAGE, timeout=15)
                else:
                    server.wait_for_request(MANIFEST, timeout=15)
                s.activate_action("quit")
                quit_at = time.monotonic()
                wait_until(lambda: process.poll() is not None, 10, what="larkfold to end")
                print(f"{name}: larkfold ended {time.monotonic() - quit_at:.2f} s after quit",
                      file=sys.stderr)
                self.assertEqual(self.updater_lines(s), [
                    f"[updater] {step} cut short at quit (request to https://larkfold.app"
                    f"{PACKAGE if package_answer else MANIFEST} failed: stopped because "
                    "larkfold is quitting); nothing was installed and no partial file is left"])
                self.assertEqual(os.listdir(self.apps), ["larkfold"])
                self.assertEqual(tree_hash(self.bundle), before)

    def test_startup_without_a_manifest_logs_one_line(self):
        with Session("updater-no-manifest") as s:
            s.origin(routes={})
            s.start()
            s.wait_for_line(r"^\[updater\] ", timeout=15)
            # That line ends the run: nothing is asked after it.
            s.main_loop_barrier()
            self.assertEqual(self.updater_lines(s), [
                "[updater] check failed: Could not fetch a valid release JSON from the remote"])
            self.assertEqual(s.dialogs(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
