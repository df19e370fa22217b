"""End-to-end tests of the update installer: a local HTTPS update server (test certificate
authority, test signing key) and an installed bundle in a temporary folder, driven through
installer_driver. Runs inside tests/harness/sandbox.sh with larkfold.app resolving to 127.0.0.1."""
import base64
import fcntl
import gzip
import hashlib
import io
import json
import os
import shutil
import socket
import ssl
import stat
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
from larkfold_harness import wait_until  # noqa: E402

DRIVER = os.environ["LRK_INSTALLER_DRIVER"]
HELPER = os.environ["LRK_INSTALL_HELPER"]
NOBODY = 65534
KEYS = os.environ["LRK_KEYS_DIR"]
MINISIGN = os.environ.get("LRK_MINISIGN", "minisign")
TLS = os.environ["LRK_TLS_DIR"]
ENDPOINT = "https://larkfold.app/desktop/latest.json"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


PUBKEY = base64.b64encode(read_bytes(os.path.join(KEYS, "test.pub"))).decode()

ROUTES = {}  # path -> (status, body bytes) or a Behaviour
REQUESTS = []  # (path, headers dict)
RELEASE = threading.Event()  # ends every stalled answer


class Behaviour:
    """An answer that misbehaves: `length` announced (None: no Content-Length, the end of the
    body is the end of the connection), then `body` (bytes, or a file path streamed from disk),
    then the connection is cut, or stalls until the test ends."""

    def __init__(self, body=b"", length=None, stall=False, stall_before_headers=False,
                 drip_every=None):
        self.body, self.length = body, length
        self.stall, self.stall_before_headers = stall, stall_before_headers
        self.drip_every = drip_every  # seconds between single bytes of the body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        REQUESTS.append((self.path, {k.lower(): v for k, v in self.headers.items()}))
        route = ROUTES.get(self.path, (404, b"missing"))
        if isinstance(route, Behaviour):
            return self.misbehave(route)
        status, body = route
        self.send_response(status)
        if isinstance(body, str):  # a file, streamed
            self.send_header("Content-Length", str(os.path.getsize(body)))
            self.end_headers()
            with open(body, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)
            return
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            self.wfile.write(body)

    def misbehave(self, route):
        if route.stall_before_headers:
            RELEASE.wait(60)
            self.close_connection = True
            return
        self.send_response(200)
        if route.length is not None:
            self.send_header("Content-Length", str(route.length))
        self.send_header("Connection", "close")
        self.end_headers()
        if route.drip_every is not None:
            for i in range(len(route.body)):
                self.wfile.write(route.body[i:i + 1])
                self.wfile.flush()
                if RELEASE.wait(route.drip_every):
                    break
            self.close_connection = True
            return
        self.wfile.write(route.body)
        self.wfile.flush()
        if route.stall:
            RELEASE.wait(60)
        self.close_connection = True

    def log_message(self, *args):
        pass


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The installer hangs up on answers it refuses (too large, too slow): expected here.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)


def start_server():
    server = Server(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(TLS, "server.pem"), os.path.join(TLS, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# What a package holds: name -> (kind, mode, content or link target).
MARKER = ".larkfold-bundle"
# Beside a bundle that an update replaced: the bundle and the previous one, kept until the new
# version has started once.
KEPT = [".larkfold.previous", "larkfold"]
NEW_BUNDLE = {
    MARKER: ("file", 0o644, b"app.larkfold.desktop\n"),
    "larkfold": ("file", 0o755, b"#!/bin/sh\necho new larkfold 0.4.0\n"),
    "share": ("dir", 0o755, None),
    "share/notes.txt": ("file", 0o640, b"release notes\n"),
    "bin": ("dir", 0o750, None),
    "bin/helper": ("file", 0o700, b"helper\n"),
    "lib": ("dir", 0o755, None),
    "lib/libx.so.1": ("file", 0o644, b"\x7fELF..."),
    "lib/libx.so": ("symlink", 0o777, "libx.so.1"),
    "lib/sub": ("dir", 0o755, None),
    "lib/sub/up": ("symlink", 0o777, "../libx.so.1"),
}


def make_package(entries, top="larkfold", extra=()):
    """A gzip-compressed tar archive of `entries` below folder `top`, then raw `extra` members
    (TarInfo, bytes) added as they are."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w:gz") as tar:
        info = tarfile.TarInfo(top)
        info.type, info.mode = tarfile.DIRTYPE, 0o755
        tar.addfile(info)
        for name, (kind, mode, data) in entries.items():
            info = tarfile.TarInfo(f"{top}/{name}")
            info.mode = mode
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            elif kind == "symlink":
                info.type, info.linkname = tarfile.SYMTYPE, data
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
        for info, data in extra:
            tar.addfile(info, io.BytesIO(data) if data is not None else None)
    return raw.getvalue()


def member(name, kind="file", data=b"x", link=None):
    info = tarfile.TarInfo(name)
    info.mode = 0o644
    if kind == "symlink":
        info.type, info.linkname = tarfile.SYMTYPE, link
        return info, None
    if kind == "hardlink":
        info.type, info.linkname = tarfile.LNKTYPE, link
        return info, None
    info.size = len(data)
    return info, data


def sign(package, key="test.key", legacy=False,
         comment="timestamp:1765000000\tfile:larkfold-0.4.0.tar.gz\tversion:0.4.0"):
    """The Base64 signature of `package` (bytes, or the path of a file)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "pkg.tar.gz")
        if isinstance(package, str):
            os.symlink(package, path)
        else:
            with open(path, "wb") as f:
                f.write(package)
        cmd = [MINISIGN, "-S", "-s", os.path.join(KEYS, key), "-m", path, "-x", path + ".minisig",
               "-t", comment]
        if legacy:
            cmd.append("-l")
        subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        return base64.b64encode(read_bytes(path + ".minisig")).decode()


def tree_of(root):
    """Every path below root with its kind, permission bits and content hash or link target."""
    tree = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                tree[rel] = ("symlink", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                tree[rel] = ("dir", stat.S_IMODE(st.st_mode))
            else:
                digest = hashlib.sha256(read_bytes(path)).hexdigest()
                tree[rel] = ("file", stat.S_IMODE(st.st_mode), digest)
    tree["."] = ("dir", stat.S_IMODE(os.lstat(root).st_mode))
    return tree


def expected_tree(entries):
    tree = {".": ("dir", 0o755)}
    for name, (kind, mode, data) in entries.items():
        if kind == "symlink":
            tree[name] = ("symlink", data)
        elif kind == "dir":
            tree[name] = ("dir", mode)
        else:
            tree[name] = ("file", mode, hashlib.sha256(data).hexdigest())
    return tree


# Run as `python3 -c GROW_ON_OPEN FILE BYTES`: takes a write lease on FILE (its owner may), says
# "leased", and when another process opens FILE (the open waits for the lease), appends BYTES of
# data, says "grown" and lets the open go on.
GROW_ON_OPEN = r"""
import fcntl, os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGIO])
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
print("leased", flush=True)
if signal.sigtimedwait([signal.SIGIO], 120) is None:
    sys.exit("nobody opened the file")
os.write(fd, os.urandom(int(sys.argv[2])))
print("grown", flush=True)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
"""


class StandInPkexec:
    """/usr/bin/pkexec in this mount namespace (an overlay on /usr/bin): a script that sends its
    arguments over a Unix socket to this process, which runs them as root with a clean
    environment and answers with the exit status. Records each command and, while one runs, the
    owner and mode of every update folder in `watch`."""

    def __init__(self, tmp, watch, before_run=None):
        self.commands, self.staging_seen = [], []
        self.watch, self.before_run = watch, before_run
        base = os.path.join(tmp, "pkexec")
        for name in ("upper", "work", "sock"):
            os.makedirs(os.path.join(base, name))
        os.chmod(base, 0o755)
        os.chmod(os.path.join(base, "sock"), 0o777)
        self.socket_path = os.path.join(base, "sock", "pkexec.sock")
        script = os.path.join(base, "upper", "pkexec")
        with open(script, "w") as f:
            f.write("#!/usr/bin/python3\n"
                    "import json, socket, sys\n"
                    "s = socket.socket(socket.AF_UNIX)\n"
                    f"s.connect({self.socket_path!r})\n"
                    "s.sendall(json.dumps(sys.argv[1:]).encode() + b'\\n')\n"
                    "sys.exit(int(s.makefile().readline()))\n")
        os.chmod(script, 0o755)
        subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                        f"lowerdir=/usr/bin,upperdir={base}/upper,workdir={base}/work",
                        "/usr/bin"], check=True)
        self.server = socket.socket(socket.AF_UNIX)
        self.server.bind(self.socket_path)
        os.chmod(self.socket_path, 0o777)
        self.server.listen(1)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            with connection:
                argv = json.loads(connection.makefile().readline())
                self.commands.append(argv)
                if self.before_run:
                    self.before_run()
                process = subprocess.Popen(argv, env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"},
                                           stdin=subprocess.DEVNULL)
                while True:
                    self.look_at_staging()
                    try:
                        process.wait(timeout=0.002)  # looks again every 2 ms until it ends
                        break
                    except subprocess.TimeoutExpired:
                        pass
                connection.sendall(f"{process.returncode}\n".encode())

    def look_at_staging(self):
        for name in os.listdir(self.watch):
            if ".update-" in name:
                try:
                    st = os.lstat(os.path.join(self.watch, name))
                except FileNotFoundError:
                    continue
                self.staging_seen.append((st.st_uid, stat.S_IMODE(st.st_mode)))

    def close(self):
        self.server.close()
        subprocess.run(["umount", "-l", "/usr/bin"], check=False)


class InstallerTest(unittest.TestCase):
    def setUp(self):
        ROUTES.clear()
        REQUESTS.clear()
        self.tmp = tempfile.mkdtemp(prefix="lrk-installer-e2e-")
        self.root = os.path.join(self.tmp, "apps")
        self.make_installed(self.root)

    def tearDown(self):
        RELEASE.set()
        subprocess.run(["umount", "-q", os.path.join(self.tmp, "mnt")], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.tmp, ignore_errors=True)
        RELEASE.clear()

    def make_installed(self, root):
        self.bundle = os.path.join(root, "larkfold")
        os.makedirs(os.path.join(self.bundle, "share"))
        with open(os.path.join(self.bundle, MARKER), "w") as f:
            f.write("app.larkfold.desktop\n")
        with open(os.path.join(self.bundle, "larkfold"), "w") as f:
            f.write("#!/bin/sh\necho old larkfold 0.3.0\n")
        os.chmod(os.path.join(self.bundle, "larkfold"), 0o755)
        with open(os.path.join(self.bundle, "share", "old.txt"), "w") as f:
            f.write("old\n")
        os.chmod(self.bundle, 0o755)
        self.executable = os.path.join(self.bundle, "larkfold")

    def serve(self, package, signature, version="0.4.0", status=200):
        ROUTES["/desktop/latest.json"] = (200, json.dumps({
            "version": version, "pub_date": "2026-12-01T10:00:00Z",
            "platforms": {"linux-x86_64-app": {
                "url": "https://larkfold.app/desktop/larkfold-0.4.0.tar.gz",
                "signature": signature}}}).encode())
        ROUTES["/desktop/larkfold-0.4.0.tar.gz"] = (status, package)

    def run_driver(self, mode="install", options=()):
        result = subprocess.run([DRIVER, *options, mode, PUBKEY, self.executable, ENDPOINT],
                                capture_output=True, text=True, timeout=120)
        self.peak_rss_kib = None
        for line in result.stderr.splitlines():
            if line.startswith("peak-rss-kib "):
                self.peak_rss_kib = int(line.split()[1])
        return result.stdout.strip()

    def assert_refused(self, package, signature=None, message=None, options=(), serve=True):
        before = tree_of(self.bundle)
        if serve:
            self.serve(package, signature or sign(package))
        out = self.run_driver(options=options)
        self.assertTrue(out.startswith("error: "), out)
        if message:
            self.assertEqual(out, "error: " + message)
        self.assertEqual(tree_of(self.bundle), before, "installed bundle changed")
        self.assertEqual(os.listdir(self.root), ["larkfold"], "temporary folders left behind")
        return out

    def test_check_sends_headers_and_204_means_no_update(self):
        ROUTES["/desktop/latest.json"] = (204, b"")
        self.assertEqual(self.run_driver("check"), "no update")
        path, headers = REQUESTS[0]
        self.assertEqual(path, "/desktop/latest.json")
        self.assertEqual(headers["accept"], "application/json")
        self.assertEqual(headers["user-agent"], "larkfold-updater/0.3.0")

    def test_check_finds_update(self):
        self.serve(b"", "c2ln", version="v0.4.0")
        self.assertEqual(self.run_driver("check"),
                         "update 0.4.0 https://larkfold.app/desktop/larkfold-0.4.0.tar.gz")

    def test_install_replaces_bundle_and_keeps_permissions(self):
        package = make_package(NEW_BUNDLE)
        self.serve(package, sign(package))
        self.assertEqual(self.run_driver(), f"installed {len(package)} bytes")
        self.assertEqual(tree_of(self.bundle), expected_tree(NEW_BUNDLE))
        self.assertEqual(sorted(os.listdir(self.root)), KEPT)
        _, headers = REQUESTS[-1]
        self.assertEqual(headers["accept"], "application/octet-stream")
        self.assertEqual(headers["user-agent"], "larkfold-updater/0.3.0")

    def test_install_across_file_systems(self):
        # The bundle on its own file system, the temporary directory elsewhere: the swap must
        # still be made of renames on the bundle's file system.
        mnt = os.path.join(self.tmp, "mnt")
        os.makedirs(mnt)
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", mnt], check=True)
        self.root = os.path.join(mnt, "apps")
        self.make_installed(self.root)
        self.assertNotEqual(os.stat(mnt).st_dev, os.stat(tempfile.gettempdir()).st_dev)
        package = make_package(NEW_BUNDLE)
        self.serve(package, sign(package))
        self.assertEqual(self.run_driver(), f"installed {len(package)} bytes")
        self.assertEqual(tree_of(self.bundle), expected_tree(NEW_BUNDLE))
        self.assertEqual(sorted(os.listdir(self.root)), KEPT)

    def test_download_status_failure(self):
        package = make_package(NEW_BUNDLE)
        before = tree_of(self.bundle)
        self.serve(package, sign(package), status=404)
        self.assertEqual(self.run_driver(),
                         "error: Download request failed with status: 404 Not Found")
        self.assertEqual(tree_of(self.bundle), before)

    def test_bad_signatures_write_nothing(self):
        package = make_package(NEW_BUNDLE)
        flipped = bytearray(package)
        flipped[len(flipped) // 2] ^= 1
        self.assert_refused(package, sign(package, key="other.key"),
                            "the signature was made with a different key than the update-signing key")
        self.assert_refused(bytes(flipped), sign(package), "the package signature does not verify")

    def test_unsafe_archives_fail_before_the_bundle_is_moved(self):
        outside = os.path.join(self.tmp, "escaped")
        dotdot, absolute = 'contains ".."', "has an absolute path"
        through, outside_link = "would be written through a symbolic link", "links outside the bundle"
        cases = {
            "dot-dot entry": ([member("larkfold/../../escaped")], dotdot),
            "dot-dot inside": ([member("larkfold/share/../../../escaped")], dotdot),
            "absolute entry": ([member(outside)], absolute),
            "write through symlink": ([member("larkfold/out", "symlink", link="share"),
                                       member("larkfold/out/escaped")], through),
            "replace a symlink": ([member("larkfold/out", "symlink", link="share"),
                                   member("larkfold/out")], through),
            "symlink to absolute path": ([member("larkfold/etc", "symlink", link="/etc")],
                                         outside_link),
            "symlink climbing out": ([member("larkfold/share/up", "symlink", link="../../..")],
                                     outside_link),
            "symlink climbing after a name": ([member("larkfold/s", "symlink", link="share/../..")],
                                              outside_link),
            "hard link outside": ([member("larkfold/h", "hardlink", link="/etc/passwd")], absolute),
            "hard link to a later entry": ([member("larkfold/h", "hardlink", link="larkfold/zz")],
                                           outside_link),
        }
        for name, (extra, reason) in cases.items():
            with self.subTest(name):
                out = self.assert_refused(make_package(NEW_BUNDLE, extra=extra))
                self.assertIn(reason, out)
                self.assertFalse(os.path.lexists(outside))

    def test_broken_archives_fail(self):
        # Big enough that the first entries are already unpacked when the stream ends.
        big = dict(NEW_BUNDLE, **{"share/big.bin": ("file", 0o644, os.urandom(4 << 20))})
        package = make_package(big)
        cut = package[: len(package) // 2]
        self.assertIn("gzip-compressed tar archive", self.assert_refused(cut))
        plain = io.BytesIO()
        with tarfile.open(fileobj=plain, mode="w") as tar:
            info, data = member("larkfold/larkfold")
            tar.addfile(info, io.BytesIO(data))
        self.assertIn("not gzip-compressed", self.assert_refused(plain.getvalue()))
        self.assertIn("not a", self.assert_refused(gzip.compress(b"not a tar archive" * 100)))

    # --- Constant memory, cut and stalled downloads, size caps -----------------------------------

    def test_package_larger_than_the_memory_budget_installs_in_constant_memory(self):
        budget_kib = 32 * 1024
        # 48 MiB of incompressible bytes: a package half again as large as the budget.
        work = os.path.join(self.tmp, "big")
        os.makedirs(os.path.join(work, "larkfold"))
        for name, (kind, mode, data) in NEW_BUNDLE.items():
            path = os.path.join(work, "larkfold", name)
            if kind == "dir":
                os.makedirs(path, exist_ok=True)
        for name, (kind, mode, data) in NEW_BUNDLE.items():
            path = os.path.join(work, "larkfold", name)
            if kind == "file":
                with open(path, "wb") as f:
                    f.write(data)
                os.chmod(path, mode)
        with open(os.path.join(work, "larkfold", "share", "big.bin"), "wb") as f:
            for _ in range(48):
                f.write(os.urandom(1 << 20))
        package = os.path.join(self.tmp, "big.tar.gz")
        subprocess.run(["tar", "-czf", package, "-C", work, "larkfold"], check=True)
        self.assertGreater(os.path.getsize(package), budget_kib * 1024)
        expected = tree_of(os.path.join(work, "larkfold"))
        self.serve(package, sign(package))
        out = self.run_driver()
        self.assertEqual(out, f"installed {os.path.getsize(package)} bytes")
        self.assertEqual(tree_of(self.bundle), expected)
        self.assertEqual(sorted(os.listdir(self.root)), KEPT)
        self.assertIsNotNone(self.peak_rss_kib)
        print(f"peak resident memory, {os.path.getsize(package) >> 20} MiB package: "
              f"{self.peak_rss_kib} KiB", file=sys.stderr)
        self.assertLess(self.peak_rss_kib, budget_kib,
                        f"peak resident memory {self.peak_rss_kib} KiB")

    def test_download_cut_in_the_middle_leaves_no_file(self):
        big = dict(NEW_BUNDLE, **{"share/big.bin": ("file", 0o644, os.urandom(2 << 20))})
        package = make_package(big)
        half = package[: len(package) // 2]
        cases = {
            "announced length": Behaviour(half, length=len(package)),
            "no announced length": Behaviour(half, length=None),
        }
        for name, behaviour in cases.items():
            with self.subTest(name):
                self.serve(package, sign(package))
                ROUTES["/desktop/larkfold-0.4.0.tar.gz"] = behaviour
                out = self.assert_refused(package, serve=False)
                if behaviour.length is not None:
                    self.assertIn("failed: ", out)
                else:
                    self.assertEqual(out, "error: the package signature does not verify")

    def test_stalled_server_ends_the_run_with_its_failure(self):
        package = make_package(NEW_BUNDLE)
        # A manifest endpoint that accepts the connection and never answers.
        ROUTES["/desktop/latest.json"] = Behaviour(stall_before_headers=True)
        started = time.monotonic()
        out = self.run_driver("check", options=["--timeout=2"])
        self.assertTrue(out.startswith(f"error: request to {ENDPOINT} failed: "), out)
        self.assertLess(time.monotonic() - started, 30)
        # A package download that stops half-way and stays silent.
        self.serve(package, sign(package))
        ROUTES["/desktop/larkfold-0.4.0.tar.gz"] = Behaviour(
            package[:100], length=len(package), stall=True)
        started = time.monotonic()
        out = self.assert_refused(package, serve=False, options=["--timeout=2"])
        self.assertTrue(
            out.startswith("error: request to https://larkfold.app/desktop/larkfold-0.4.0.tar.gz "
                           "failed: "), out)
        self.assertLess(time.monotonic() - started, 30)

    def test_server_that_drips_fails_at_the_overall_deadline(self):
        # One byte every second never trips the wait for the next bytes; the request's overall
        # deadline ends it all the same.
        package = make_package(NEW_BUNDLE)
        manifest = b'{"version": "0.4.0"}' + b" " * 100
        ROUTES["/desktop/latest.json"] = Behaviour(manifest, length=len(manifest), drip_every=1)
        out = self.run_driver("check", options=["--manifest-deadline=2"])
        self.assertEqual(out, f"error: request to {ENDPOINT} failed: no complete answer within 2 s")
        # A package's deadline grows with its announced size at the floor speed (64 KiB/s):
        # 1 s for this one, so it fails after 2 + 1 s.
        self.serve(package, sign(package))
        big = package + b"\0" * (64 * 1024)
        ROUTES["/desktop/larkfold-0.4.0.tar.gz"] = Behaviour(big, length=len(big), drip_every=1)
        out = self.assert_refused(package, serve=False, options=["--package-deadline=2"])
        self.assertEqual(out, "error: request to https://larkfold.app/desktop/larkfold-0.4.0.tar.gz "
                              f"failed: no complete answer within {2 + len(big) // 65536} s")

    def test_oversized_manifest_and_package_are_refused(self):
        # A manifest one byte over 1 MiB, valid JSON, with and without an announced length.
        manifest = json.dumps({"version": "0.4.0", "url": "https://larkfold.app/x",
                               "signature": "c2ln"}).encode()
        manifest += b" " * ((1 << 20) + 1 - len(manifest))
        limit = "the answer is larger than the 1048576 bytes allowed"
        for behaviour in (None, Behaviour(manifest, length=None)):
            with self.subTest(announced=behaviour is None):
                ROUTES["/desktop/latest.json"] = behaviour or (200, manifest)
                self.assertEqual(self.run_driver("check"),
                                 f"error: request to {ENDPOINT} failed: {limit}")
        # An announced length is compared, never reserved: 4 GiB announced, 1000 bytes sent.
        ROUTES["/desktop/latest.json"] = Behaviour(b"{" * 1000, length=4294967000)
        self.assertIn(limit, self.run_driver("check"))
        self.assertLess(self.peak_rss_kib, 32 * 1024)
        # Packages: over the build's cap (here lowered), announced or not; an announced length
        # above the default cap of 1 GiB.
        package = make_package(dict(NEW_BUNDLE, **{"big": ("file", 0o644, os.urandom(300000))}))
        self.serve(package, sign(package))
        out = self.assert_refused(package, serve=False, options=["--max-package-bytes=200000"])
        self.assertIn("the answer is larger than the 200000 bytes allowed", out)
        ROUTES["/desktop/larkfold-0.4.0.tar.gz"] = Behaviour(package, length=None)
        out = self.assert_refused(package, serve=False, options=["--max-package-bytes=200000"])
        self.assertIn("the answer is larger than the 200000 bytes allowed", out)
        ROUTES["/desktop/larkfold-0.4.0.tar.gz"] = Behaviour(package[:1000], length=4294967000)
        out = self.assert_refused(package, serve=False)
        self.assertIn("the answer is larger than the 1073741824 bytes allowed", out)
        self.assertLess(self.peak_rss_kib, 32 * 1024)

    # --- Signed downgrade ------------------------------------------------------------------------

    def test_signature_must_name_the_offered_version(self):
        package = make_package(NEW_BUNDLE)
        comment = "timestamp:1765000000\tfile:larkfold-{0}.tar.gz\tversion:{0}"
        cases = {
            # An older release, validly signed as 0.3.5, offered as 0.4.0.
            "older release": (sign(package, comment=comment.format("0.3.5")),
                              "the package is signed as version 0.3.5, but the manifest offers "
                              "0.4.0"),
            "no version named": (sign(package, comment="timestamp:1765000000\tfile:x.tar.gz"),
                                 "the signature does not name the version it was made for"),
            "legacy signature": (sign(package, legacy=True, comment=comment.format("0.4.0")),
                                 "the signature is in minisign's legacy form (made with -l), "
                                 "which is not accepted; packages are signed in the default, "
                                 "prehashed form"),
        }
        for name, (signature, message) in cases.items():
            with self.subTest(name):
                self.assert_refused(package, signature, message)
        self.serve(package, sign(package, comment=comment.format("0.4.0")))
        self.assertEqual(self.run_driver(), f"installed {len(package)} bytes")
        self.assertEqual(tree_of(self.bundle), expected_tree(NEW_BUNDLE))

    # --- A bundle in a system folder --------------------------------------------------------------

    def test_root_owned_bundle_updated_by_a_user_stays_roots(self):
        # /usr/bin/pkexec is a stand-in, in this test's private mount namespace only: it hands
        # its command to this (root) process, which runs it as root, as polkit would after an
        # administrator's approval. The update itself runs as an unprivileged user.
        system = os.path.join(self.tmp, "system")
        self.root = system
        self.make_installed(system)
        shutil.copy(HELPER, os.path.join(self.bundle, "larkfold-install-helper"))
        for path in (self.tmp, system):
            os.chmod(path, 0o755)
        user_tmp = os.path.join(self.tmp, "user-tmp")
        os.makedirs(user_tmp)
        os.chown(user_tmp, NOBODY, NOBODY)
        as_user = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", DRIVER]
        user_env = dict(os.environ, TMPDIR=user_tmp)
        checks = []

        def another_run_starts():
            # While the administrator is asked, another run of the user's starts and removes
            # what stopped runs left in the temporary folder: never the waiting run's package.
            checks.append(subprocess.run(as_user + ["check", PUBKEY, self.executable, ENDPOINT],
                                         capture_output=True, text=True, timeout=60,
                                         env=user_env).stdout.strip())
        pkexec = StandInPkexec(self.tmp, watch=system, before_run=another_run_starts)
        self.addCleanup(pkexec.close)
        # What an earlier helper run left when it was killed mid-copy: its root-owned staging
        # folder, which only a later helper run can remove.
        stale = os.path.join(system, ".larkfold.update-Ab12Cd")
        os.makedirs(os.path.join(stale, "bundle"), mode=0o700)
        os.chmod(stale, 0o700)

        package = make_package(dict(NEW_BUNDLE, **{
            "share/loose.txt": ("file", 0o666, b"everyone may write\n"),
            "share/open": ("dir", 0o777, None),
            "bin/setuid": ("file", 0o4755, b"setuid\n")}))
        self.serve(package, sign(package, comment="file:larkfold-99.0.0.tar.gz\tversion:99.0.0"),
                   version="99.0.0")
        result = subprocess.run(as_user + ["install", PUBKEY, self.executable, ENDPOINT],
                                capture_output=True, text=True, timeout=120, env=user_env)
        self.assertEqual(result.stdout.strip(), f"installed {len(package)} bytes", result.stderr)
        self.assertEqual(checks, ["update 99.0.0 https://larkfold.app/desktop/larkfold-0.4.0.tar.gz"])

        # pkexec ran the installed bundle's own helper with the two paths, nothing else.
        self.assertEqual(len(pkexec.commands), 1)
        argv = pkexec.commands[0]
        self.assertEqual(argv[0], os.path.join(self.bundle, "larkfold-install-helper"))
        self.assertEqual(len(argv), 3)
        self.assertTrue(all(arg.startswith(user_tmp + "/") for arg in argv[1:]), argv)
        # Every entry root's, none writable by group or others, set-id bits gone.
        expected = expected_tree(NEW_BUNDLE)
        expected.update({"share/loose.txt": ("file", 0o644,
                                             hashlib.sha256(b"everyone may write\n").hexdigest()),
                         "share/open": ("dir", 0o755),
                         "bin/setuid": ("file", 0o755, hashlib.sha256(b"setuid\n").hexdigest())})
        self.assertEqual(tree_of(self.bundle), expected)
        for folder, dirs, files in os.walk(self.bundle):
            for name in [""] + dirs + files:
                st = os.lstat(os.path.join(folder, name))
                self.assertEqual((st.st_uid, st.st_gid), (0, 0), os.path.join(folder, name))
                if not stat.S_ISLNK(st.st_mode):
                    self.assertEqual(st.st_mode & 0o7022, 0, os.path.join(folder, name))
        # The staging folders seen beside the bundle were root's and closed to others.
        self.assertTrue(all(owner == (0, 0o700) for owner in pkexec.staging_seen),
                        pkexec.staging_seen)
        print(f"staging folder seen {len(pkexec.staging_seen)} times while the helper ran",
              file=sys.stderr)
        self.assertEqual(os.listdir(system), ["larkfold"])
        self.assertEqual(os.listdir(user_tmp), [])

    def test_install_helper_refuses_what_it_cannot_trust(self):
        # The helper run directly, as pkexec would run it: versions not newer than its own, files
        # that are not regular files, and packages that do not verify are refused; nothing moves.
        shutil.copy(HELPER, os.path.join(self.bundle, "larkfold-install-helper"))
        helper = os.path.join(self.bundle, "larkfold-install-helper")
        package = make_package(NEW_BUNDLE)
        files = os.path.join(self.tmp, "files")
        os.makedirs(files)

        def write(name, data):
            path = os.path.join(files, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        pkg = write("pkg.tar.gz", package)
        old = write("old.minisig", base64.b64decode(sign(package, comment="version:0.0.1")))
        good = write("good.minisig", base64.b64decode(sign(package, comment="version:99.0.0")))
        unnamed = write("unnamed.minisig", base64.b64decode(sign(package, comment="x")))
        fifo = os.path.join(files, "fifo")
        os.mkfifo(fifo)
        link = os.path.join(files, "link")
        os.symlink(pkg, link)
        # A device node reached through a folder on the way: only its name is ever looked up.
        os.symlink("/dev", os.path.join(files, "devices"))
        device = os.path.join(files, "devices", "zero")
        flipped = bytearray(package)
        flipped[len(flipped) // 2] ^= 1
        bad = write("bad.tar.gz", bytes(flipped))
        cases = {
            "older version": (pkg, old, "which is not newer than"),
            "no version": (pkg, unnamed, "does not name the version"),
            "package is a FIFO": (fifo, good, "the package is not a regular file"),
            "package is a link": (link, good, "the package is not a regular file"),
            "package is a device node": (device, good, "the package is not a regular file"),
            "signature is a FIFO": (pkg, fifo, "the signature file is not a regular file"),
            "package does not verify": (bad, good, "the package signature does not verify"),
        }
        before = tree_of(self.bundle)
        for name, (package_path, signature_path, reason) in cases.items():
            with self.subTest(name):
                result = subprocess.run([helper, package_path, signature_path],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assertTrue(result.stderr.startswith("[updater] the install helper refused: "))
                self.assertEqual(tree_of(self.bundle), before)
                self.assertEqual(os.listdir(self.root), ["larkfold"])

    def helper_files(self, *packages):
        """The helper beside the installed bundle, and for each (package bytes, version) a
        package file and its signature file in a folder of the user's."""
        helper = os.path.join(self.bundle, "larkfold-install-helper")
        shutil.copy(HELPER, helper)
        files = os.path.join(self.tmp, "files")
        os.makedirs(files, exist_ok=True)
        paths = []
        for package, version in packages:
            path = os.path.join(files, f"larkfold-{version}.tar.gz")
            with open(path, "wb") as f:
                f.write(package)
            with open(path + ".minisig", "wb") as f:
                f.write(base64.b64decode(sign(package, comment=f"version:{version}")))
            paths.append((path, path + ".minisig"))
        return helper, paths

    def test_install_helper_copies_only_the_size_it_checked(self):
        # The bundle on a small file system of its own; the package is as large as the room left
        # there. The user's file grows by 1 MiB after the helper has checked its size and before
        # it can read it (a lease of the owner holds the helper's open until the file has grown).
        # Reading to the end of the file would fill the file system; the helper copies the size
        # it checked, finds more, and refuses.
        mnt = os.path.join(self.tmp, "mnt")
        os.makedirs(mnt)
        size_mib = (os.path.getsize(HELPER) >> 20) + 24
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_mib}m", "tmpfs", mnt],
                       check=True)
        self.root = os.path.join(mnt, "apps")
        self.make_installed(self.root)
        helper, [(package, signature)] = self.helper_files((make_package(NEW_BUNDLE), "99.0.0"))
        room = os.statvfs(mnt)
        before = tree_of(self.bundle)
        # A package larger than the room left is refused before anything is copied.
        with open(package, "wb") as f:
            f.truncate(room.f_bavail * room.f_frsize + (1 << 20))
        result = subprocess.run([helper, package, signature], capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("bytes free beside the app", result.stderr)
        self.assertEqual(os.listdir(self.root), ["larkfold"])
        checked = room.f_bavail * room.f_frsize - (256 << 10)
        with open(package, "wb") as f:
            f.truncate(checked)
        grower = subprocess.Popen([sys.executable, "-c", GROW_ON_OPEN, package, str(1 << 20)],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(grower.stdout.close)
        self.addCleanup(grower.kill)
        self.assertEqual(grower.stdout.readline(), "leased\n")
        result = subprocess.run([helper, package, signature], capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(grower.stdout.readline(), "grown\n")
        self.assertEqual(os.path.getsize(package), checked + (1 << 20))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, "[updater] the install helper refused: the package grew "
                                        "while it was read\n")
        self.assertEqual(tree_of(self.bundle), before)
        self.assertEqual(os.listdir(self.root), ["larkfold"])
        self.assertGreaterEqual(os.statvfs(mnt).f_bavail, room.f_bavail, "the copy is gone")

    def test_two_helper_runs_at_once_install_one_version(self):
        # Two approved runs of the same installed helper, one with 98.0.0 and one with 99.0.0.
        # They wait for the install lock, held here; once it is free, one installs and the other
        # finds the app it belongs to replaced and installs nothing, so an older version can never
        # follow a newer one.
        versions = {
            version: dict(NEW_BUNDLE, **{"VERSION": ("file", 0o644, version.encode())})
            for version in ("98.0.0", "99.0.0")}
        helper, paths = self.helper_files(
            *((make_package(entries), version) for version, entries in versions.items()))
        lock_path = os.path.join(self.root, ".larkfold.install-lock")
        lock = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(lock, fcntl.LOCK_EX)
        runs = [subprocess.Popen([helper, package, signature], stderr=subprocess.PIPE, text=True)
                for package, signature in paths]
        inode = os.fstat(lock).st_ino

        def waiting():
            with open("/proc/locks") as f:
                return sum(1 for line in f if "->" in line and line.split()[-3].endswith(
                    f":{inode}"))
        wait_until(lambda: waiting() >= 2, 60, what="both runs to wait for the install lock")
        os.unlink(lock_path)  # released as the helper releases it: removed, then closed
        os.close(lock)
        outcomes = []
        for run in runs:
            _, err = run.communicate(timeout=120)
            outcomes.append((run.returncode, err))
        self.assertEqual(sorted(code for code, _ in outcomes), [0, 1], outcomes)
        installed = [version for (code, _), version in zip(outcomes, versions) if code == 0][0]
        refused = [text for code, text in outcomes if code == 1][0]
        self.assertEqual(refused, "[updater] the install helper refused: the installed app was "
                                  "replaced while this install waited; nothing was installed\n")
        self.assertEqual(tree_of(self.bundle), expected_tree(versions[installed]))
        self.assertEqual(os.listdir(self.root), ["larkfold"])

    # --- Only a larkfold bundle is replaced ------------------------------------------------------

    def test_folder_without_the_marker_is_left_alone(self):
        # An executable in a folder of other tools, such as ~/.local/bin.
        os.remove(os.path.join(self.bundle, MARKER))
        with open(os.path.join(self.bundle, "other-tool"), "w") as f:
            f.write("keep\n")
        package = make_package(NEW_BUNDLE)
        out = self.assert_refused(package)
        self.assertTrue(out.startswith("error: larkfold is not installed as a bundle here; "), out)
        self.assertEqual([p for p, _ in REQUESTS].count("/desktop/larkfold-0.4.0.tar.gz"), 0)

    def test_contents_macos_counts_only_as_the_last_two_folders(self):
        # /…/Contents/MacOSX-apps/larkfold/larkfold: the bundle is the larkfold folder, never
        # the folder above "Contents".
        outer = os.path.join(self.tmp, "opt")
        self.root = os.path.join(outer, "Contents", "MacOSX-apps")
        self.make_installed(self.root)
        with open(os.path.join(outer, "Contents", "other"), "w") as f:
            f.write("keep\n")
        package = make_package(NEW_BUNDLE)
        self.serve(package, sign(package))
        self.assertEqual(self.run_driver(), f"installed {len(package)} bytes")
        self.assertEqual(tree_of(self.bundle), expected_tree(NEW_BUNDLE))
        self.assertEqual(sorted(os.listdir(os.path.join(outer, "Contents"))),
                         ["MacOSX-apps", "other"])
        self.assertEqual(sorted(os.listdir(self.root)), KEPT)


if __name__ == "__main__":
    server = start_server()
    try:
        unittest.main(verbosity=2)
    finally:
        server.shutdown()
