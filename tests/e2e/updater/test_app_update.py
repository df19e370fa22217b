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

# The new bundle: an executable that leaves a mark beside itself when it runs.
NEW_EXECUTABLE = b'#!/bin/sh\necho "larkfold 0.4.0 $*" > "$(dirname "$0")/new-version-ran"\n'


def package_bytes():
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w:gz") as tar:
        top = tarfile.TarInfo("larkfold")
        top.type, top.mode = tarfile.DIRTYPE, 0o755
        tar.addfile(top)
        exe = tarfile.TarInfo("larkfold/larkfold")
        exe.mode, exe.size = 0o755, len(NEW_EXECUTABLE)
        tar.addfile(exe, io.BytesIO(NEW_EXECUTABLE))
        notes = tarfile.TarInfo("larkfold/notes.txt")
        notes.mode, notes.size = 0o644, 3
        tar.addfile(notes, io.BytesIO(b"new"))
    return raw.getvalue()


def sign(data, key):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "pkg")
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run([MINISIGN, "-S", "-s", os.path.join(KEYS, key), "-m", path],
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

    def serve(self, session, signature_key="test.key", version="0.4.0"):
        package = package_bytes()
        manifest = {"version": version, "notes": "test", "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {"linux-x86_64-app": {
                        "url": "https://larkfold.app" + PACKAGE,
                        "signature": sign(package, signature_key)}}}
        return session.origin(routes={
            MANIFEST: Answer(200, json.dumps(manifest), content_type="application/json"),
            PACKAGE: Answer(200, package, content_type="application/octet-stream"),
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
            self.assertEqual(os.listdir(self.apps), ["larkfold"])
            with open(os.path.join(self.bundle, "larkfold"), "rb") as f:
                self.assertEqual(f.read(), NEW_EXECUTABLE)
            # The package carries no marker: the installed bundle's is kept for the next update.
            self.assertTrue(os.path.isfile(os.path.join(self.bundle, ".larkfold-bundle")))
            self.answer(s, restart, "Return")  # "restart"
            marker = os.path.join(self.bundle, "new-version-ran")
            wait_until(lambda: os.path.exists(marker), 15, what="the new executable to run")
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
