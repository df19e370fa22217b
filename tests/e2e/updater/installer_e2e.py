"""End-to-end tests of the update installer: a local HTTPS update server (test certificate
authority, test signing key) and an installed bundle in a temporary folder, driven through
installer_driver. Runs inside tests/harness/sandbox.sh with larkfold.app resolving to 127.0.0.1."""
import base64
import gzip
import hashlib
import io
import json
import os
import shutil
import ssl
import stat
import subprocess
import tarfile
import tempfile
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DRIVER = os.environ["LRK_INSTALLER_DRIVER"]
KEYS = os.environ["LRK_KEYS_DIR"]
MINISIGN = os.environ.get("LRK_MINISIGN", "minisign")
TLS = os.environ["LRK_TLS_DIR"]
ENDPOINT = "https://larkfold.app/desktop/latest.json"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


PUBKEY = base64.b64encode(read_bytes(os.path.join(KEYS, "test.pub"))).decode()

ROUTES = {}  # path -> (status, body bytes)
REQUESTS = []  # (path, headers dict)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        REQUESTS.append((self.path, {k.lower(): v for k, v in self.headers.items()}))
        status, body = ROUTES.get(self.path, (404, b"missing"))
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_server():
    server = ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(TLS, "server.pem"), os.path.join(TLS, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# What a package holds: name -> (kind, mode, content or link target).
NEW_BUNDLE = {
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


def sign(package, key="test.key", legacy=False):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "pkg.tar.gz")
        with open(path, "wb") as f:
            f.write(package)
        cmd = [MINISIGN, "-S", "-s", os.path.join(KEYS, key), "-m", path, "-t", "larkfold 0.4.0"]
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


class InstallerTest(unittest.TestCase):
    def setUp(self):
        ROUTES.clear()
        REQUESTS.clear()
        self.tmp = tempfile.mkdtemp(prefix="lrk-installer-e2e-")
        self.root = os.path.join(self.tmp, "apps")
        self.make_installed(self.root)

    def tearDown(self):
        subprocess.run(["umount", "-q", os.path.join(self.tmp, "mnt")], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def make_installed(self, root):
        self.bundle = os.path.join(root, "larkfold")
        os.makedirs(os.path.join(self.bundle, "share"))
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

    def run_driver(self, mode="install"):
        result = subprocess.run([DRIVER, mode, PUBKEY, self.executable, ENDPOINT],
                                capture_output=True, text=True, timeout=120)
        return result.stdout.strip()

    def assert_refused(self, package, signature=None, message=None):
        before = tree_of(self.bundle)
        self.serve(package, signature or sign(package))
        out = self.run_driver()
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
        for legacy in (False, True):
            with self.subTest(legacy=legacy):
                package = make_package(NEW_BUNDLE)
                self.serve(package, sign(package, legacy=legacy))
                self.assertEqual(self.run_driver(), f"installed {len(package)} bytes")
                self.assertEqual(tree_of(self.bundle), expected_tree(NEW_BUNDLE))
                self.assertEqual(os.listdir(self.root), ["larkfold"])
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
        self.assertEqual(os.listdir(self.root), ["larkfold"])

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


if __name__ == "__main__":
    server = start_server()
    try:
        unittest.main(verbosity=2)
    finally:
        server.shutdown()
