"""A release made by scripts/release.sh is accepted by larkfold's updater end to end: the tested
build is released and installed with scripts/install.sh as the older version; the next version
(the same program with the next patch version compiled in) is released, signed with the test key
and served as static files; the installed larkfold finds it, installs it over its own bundle and
restarts into it."""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import larkfold_harness
from larkfold_harness import Answer, Session, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bridge"))
import bridge_pages  # noqa: E402  (the deep-link page of the bridge's tests)

SOURCE = os.environ["LRK_SOURCE_DIR"]
BUILD = os.environ["LRK_BUILD_DIR"]
NEXT_BIN = os.environ["LRK_NEXT_BIN"]
VERSION = os.environ["LRK_VERSION"]
NEXT = os.environ["LRK_NEXT_VERSION"]
KEYS = os.environ["LRK_KEYS_DIR"]
BASE = "https://larkfold.app/desktop"
MANIFEST = "/desktop/latest.json"


def release(version, out, *extra):
    """Runs release.sh on the tested build, signing with the test key unless `extra` names
    another (a later option wins)."""
    argv = [os.path.join(SOURCE, "scripts", "release.sh"), version, "--from-build", BUILD,
            "-s", os.path.join(KEYS, "test.key"), "-o", out, "--base-url", BASE,
            "--notes", "notes of %s" % version, *extra]
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("release.sh failed: " + done.stdout + done.stderr)
    return os.path.join(out, "larkfold-%s-linux-x86_64.tar.gz" % version)


class ReleaseUpdate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dist = tempfile.mkdtemp(prefix="lrk-dist-")
        cls.old = release(VERSION, os.path.join(cls.dist, "old"))
        cls.new = release(NEXT, os.path.join(cls.dist, "new"), "--executable", NEXT_BIN)
        with open(os.path.join(cls.dist, "new", "latest.json"), encoding="utf-8") as f:
            cls.manifest = json.load(f)

    def test_the_release_files_are_what_the_update_server_offers(self):
        m = self.manifest
        name = os.path.basename(self.new)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.new))),
                         sorted([name, name + ".minisig", "latest.json"]))
        self.assertEqual(m["version"], NEXT)
        self.assertEqual(m["notes"], "notes of " + NEXT)
        self.assertRegex(m["pub_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(list(m["platforms"]), ["linux-x86_64"])
        entry = m["platforms"]["linux-x86_64"]
        self.assertEqual(entry["url"], BASE + "/" + name)
        signature = base64.b64decode(entry["signature"]).decode()
        with open(self.new + ".minisig", encoding="utf-8") as f:
            self.assertEqual(signature, f.read())
        trusted = signature.splitlines()[2]
        match = re.fullmatch(r"trusted comment: timestamp:(\d+)\tfile:(\S+)\tversion:(\S+)",
                             trusted)
        self.assertIsNotNone(match, trusted)
        self.assertEqual(match.group(2, 3), (name, NEXT))
        # The real tool agrees with the signature.
        subprocess.run(["minisign", "-Vm", self.new, "-p", os.path.join(KEYS, "test.pub")],
                       check=True, capture_output=True)
        listing = subprocess.run(["tar", "-tzf", self.new], check=True, capture_output=True,
                                 text=True).stdout.split()
        self.assertEqual({path.split("/")[0] for path in listing}, {"larkfold"})
        for path in ("larkfold/larkfold", "larkfold/.larkfold-bundle", "larkfold/install.sh"):
            self.assertIn(path, listing)

    def test_a_release_the_program_would_not_accept_is_refused_and_writes_nothing(self):
        cases = [
            ("the program reports another version", NEXT, [],
             "reports 'larkfold %s', not 'larkfold %s'" % (VERSION, NEXT)),
            ("signed with a key the program does not trust", VERSION,
             ["-s", os.path.join(KEYS, "other.key")],
             "the signature does not verify with the build's update key"),
            ("not a semantic version", "v1.2", [], "'v1.2' is not a semantic version"),
        ]
        for what, version, extra, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "out")
                with self.assertRaises(AssertionError) as refused:
                    release(version, out, *extra)
                self.assertIn(message, str(refused.exception))
                self.assertFalse(os.path.exists(out))

    def dialog(self, s, timeout=20.0):
        return s.wait_for_dialog(timeout)

    def answer(self, s, window, key):
        s.answer_dialog(window, key)

    def setUp(self):
        self.saved_binary = larkfold_harness.LARKFOLD

    def tearDown(self):
        larkfold_harness.LARKFOLD = self.saved_binary

    def update_until_the_restart_question(self, s, routes=None):
        """Installs the tested build's release with install.sh, serves the next release (and
        `routes`) and has the installed larkfold install it. Returns the bundle, the installed
        larkfold's process, the update server and the restart question."""
        with open(self.new, "rb") as f:
            package = f.read()
        with open(os.path.join(self.dist, "new", "latest.json"), "rb") as f:
            manifest = f.read()
        self.package_route = "/desktop/" + os.path.basename(self.new)
        install = subprocess.run([os.path.join(SOURCE, "scripts", "install.sh"), "--pubkey",
                                  os.path.join(KEYS, "test.pub"), self.old],
                                 env=s.env, capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        bundle = os.path.join(s.home, ".local", "lib", "larkfold")
        larkfold_harness.LARKFOLD = os.path.join(bundle, "larkfold")
        server = s.origin(routes=dict(routes or {}, **{
            MANIFEST: Answer(200, manifest, content_type="application/json"),
            self.package_route: Answer(200, package, content_type="application/octet-stream"),
        }))
        process = s.start()
        self.answer(s, self.dialog(s), "Return")  # "update"
        server.wait_for_request(self.package_route, timeout=20)
        return bundle, process, server, self.dialog(s)

    def version_of(self, executable):
        return subprocess.run([executable, "--version"], capture_output=True, text=True).stdout

    def test_installed_release_updates_itself_and_restarts_into_the_new_version(self):
        with Session("release-update") as s:
            bundle, process, server, restart = self.update_until_the_restart_question(s)
            executable = os.path.join(bundle, "larkfold")
            self.assertEqual(self.version_of(executable), "larkfold %s\n" % NEXT,
                             "the bundle was replaced")
            with open(os.path.join(bundle, ".larkfold-bundle")) as f:
                self.assertEqual(f.read().strip(), "app.larkfold.desktop")
            # The previous version stays beside the new one until the new one has started.
            self.assertEqual(sorted(os.listdir(os.path.dirname(bundle))),
                             [".larkfold.previous", "larkfold"])

            self.answer(s, restart, "Return")  # "restart"
            # The restart step (the same process) runs the new executable and watches its first
            # start; the new version's own startup run asks for the manifest as the new
            # version and finds nothing newer.
            wait_until(lambda: len(server.requests_to(MANIFEST)) >= 2, 30,
                       what="the restarted larkfold's update check")
            agents = [{k.lower(): v for k, v in r.headers.items()}["user-agent"]
                      for r in server.requests_to(MANIFEST)]
            self.assertEqual(agents, ["larkfold-updater/" + VERSION,
                                      "larkfold-updater/" + NEXT])
            self.assertIsNone(process.poll())
            pid = int(s.x("xdotool", "getwindowpid", s.window_id()).strip())
            self.assertEqual(os.path.realpath("/proc/%d/exe" % pid), executable)
            # It has shown its window: the previous version is gone.
            wait_until(lambda: os.listdir(os.path.dirname(bundle)) == ["larkfold"], 15,
                       what="the previous version to be dropped")
            # Up to date: the quiet run shows nothing once it has its answer.
            server.wait_for_answer(MANIFEST, count=2)
            s.main_loop_barrier()
            self.assertEqual(s.dialogs(), [])
            self.assertEqual(len(server.requests_to(self.package_route)), 1)
            self.assertEqual([l for l in s.stderr_lines() if l.startswith("[updater]")], [])

    def test_a_second_launch_during_the_first_start_hands_its_link_over(self):
        # The new version's first start is held before it counts as started: the marker it
        # writes once its window shows is a folder here, so it stays unconfirmed for the whole
        # test. A second launch with a link meanwhile only hands the link to it: only the
        # watcher of the first start (the restart step) may roll back.
        pages = {"/manifest.webmanifest": Answer(200, "{}", "application/json"),
                 "/lrk": Answer(200, bridge_pages.DEEP_LINKS)}
        with Session("release-second-launch") as s:
            bundle, process, server, restart = self.update_until_the_restart_question(s, pages)
            apps = os.path.dirname(bundle)
            executable = os.path.join(bundle, "larkfold")
            wait_until(lambda: deep_link_reports(server, "subscribed"), 30,
                       what="the old version's page to subscribe")
            os.makedirs(os.path.join(apps, ".larkfold.started"))
            self.answer(s, restart, "Return")  # "restart"
            s.wait_for_line(r"^\[updater\] could not note that %s started$" % re.escape(NEXT),
                            timeout=30)
            wait_until(lambda: len(deep_link_reports(server, "subscribed")) == 2, 30,
                       what="the new version's page to subscribe")
            link = "larkfold://open/after-update"
            self.assertEqual(s.launch([link]).wait(30), 0)
            wait_until(lambda: deep_link_reports(server, "new_url"), 15,
                       what="the link to reach the first instance")
            self.assertEqual(deep_link_reports(server, "new_url"), [[link]])

            # A watched first start that finds the new version already running (a launch by the
            # user came first) hands its launch over and ends without a window: its watcher
            # leaves the running version in place too.
            self.assertEqual(s.launch(["--watch-first-start", executable]).wait(30), 0)

            self.assertEqual([l for l in s.stderr_lines() if l.startswith("[updater]")],
                             ["[updater] could not note that %s started" % NEXT])
            self.assertEqual(self.version_of(executable), "larkfold %s\n" % NEXT)
            self.assertEqual(sorted(os.listdir(apps)),
                             [".larkfold.previous", ".larkfold.started", "larkfold"])
            self.assertFalse(os.path.exists(os.path.join(bundle, ".larkfold-refused-versions")))
            # The first instance runs the installed executable, not a removed one.
            self.assertIsNone(process.poll())
            pid = int(s.x("xdotool", "getwindowpid", s.window_id()).strip())
            self.assertEqual(os.readlink("/proc/%d/exe" % pid), os.path.realpath(executable))


def deep_link_reports(server, name):
    return [json.loads(r["value"]) for r in server.reports() if r["name"] == name]


if __name__ == "__main__":
    unittest.main(verbosity=2)
