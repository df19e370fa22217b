"""A stand-in for the internet with a real round-trip time: a second network namespace (the far
side, where the web app's origin and its name server live) joined to the caller's by delay_link,
which holds every packet for half the round-trip time each way. Nothing leaves the machine: the
far side has no other interface, and the caller's namespace is tests/harness/sandbox.sh's.

  NEAR, FAR     the addresses of the two ends (documentation range: they look like the
                internet's to a browser, not like a private network's)
  FarSide       the far namespace: `enter()` runs a block of the calling thread in it, so the
                sockets it opens (an origin's, the name server's) live there
  DelayLink     the link with a round-trip time, up between the two sides while the block runs
  NameServer    a DNS server on the far side that answers the app's host with FAR and records
                every question with its arrival time
  use_name_server  points this mount namespace's resolver at FAR (and takes the app's host out
                of /etc/hosts, where the sandbox put it)
"""
import contextlib
import ctypes
import os
import socket
import struct
import subprocess
import tempfile
import threading
import time

NEAR, FAR = "198.51.100.1", "198.51.100.2"
CLONE_NEWNET = 0x40000000
IP_FREEBIND = 15
_libc = ctypes.CDLL(None, use_errno=True)


def _setns(fd):
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "setns: " + os.strerror(error))


class FarSide:
    """The far namespace, held by a sleeping process of its own."""

    def __enter__(self):
        self.holder = subprocess.Popen(["unshare", "--net", "sleep", "infinity"])
        self.path = "/proc/%d/ns/net" % self.holder.pid
        mine = os.readlink("/proc/self/ns/net")
        deadline = time.monotonic() + 10
        while os.readlink(self.path) == mine:  # until unshare has made it and become sleep
            if time.monotonic() > deadline:
                raise RuntimeError("the far namespace did not appear")
            time.sleep(0.01)
        self.run("ip", "link", "set", "lo", "up")
        return self

    def __exit__(self, *exc):
        self.holder.terminate()
        self.holder.wait()
        return False

    def run(self, *argv):
        subprocess.run(["nsenter", "--net=" + self.path, *argv], check=True)

    @contextlib.contextmanager
    def enter(self):
        """Runs the block's thread in the far namespace (a network namespace is a thread's own:
        the rest of the process stays where it is). Threads started in the block start there."""
        home = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
        there = os.open(self.path, os.O_RDONLY)
        try:
            _setns(there)
            try:
                yield
            finally:
                _setns(home)
        finally:
            os.close(there)
            os.close(home)


class DelayLink:
    """delay_link between this namespace and `far`, `rtt_ms` round-trip time, up while the block
    runs. The forwarder runs with a real-time priority where it may: on a busy machine the link
    should keep its delay, not add the machine's wait for a core."""

    def __init__(self, program, far, rtt_ms):
        self.program, self.far, self.rtt_ms = program, far, rtt_ms

    def __enter__(self):
        argv = [self.program, "%g" % (self.rtt_ms / 2), self.far.path, "lrkn0", "lrkn1"]
        if subprocess.run(["chrt", "-f", "20", "true"], capture_output=True).returncode == 0:
            argv = ["chrt", "-f", "20"] + argv
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE)
        if self.process.stdout.readline().strip() != b"ready":
            raise RuntimeError("the delay link did not start")
        subprocess.run(["ip", "addr", "add", NEAR, "peer", FAR, "dev", "lrkn0"], check=True)
        subprocess.run(["ip", "link", "set", "lrkn0", "up"], check=True)
        self.far.run("ip", "addr", "add", FAR, "peer", NEAR, "dev", "lrkn1")
        self.far.run("ip", "link", "set", "lrkn1", "up")
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        return False


class NameServer:
    """A DNS server on FAR:53 (UDP) that knows one name: `host` has the address FAR and no IPv6
    address; every other name does not exist. `questions` records (arrival time, name, type)."""

    def __init__(self, far, host):
        self.host, self.questions, self._lock = host.lower(), [], threading.Lock()
        with far.enter():
            self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            # FAR exists only while a link is up; the server outlives each link.
            self.socket.setsockopt(socket.SOL_IP, IP_FREEBIND, 1)
            self.socket.bind((FAR, 53))
        threading.Thread(target=self._serve, daemon=True).start()

    def asked(self, since, name=None):
        """The arrival times of the questions for `name` (the app's host) after `since`."""
        with self._lock:
            return [at for at, asked, _ in self.questions
                    if at >= since and asked == (name or self.host)]

    def _serve(self):
        while True:
            try:
                query, client = self.socket.recvfrom(2048)
            except OSError:
                return
            at = time.monotonic()
            answer = self._answer(query, at)
            if answer:
                self.socket.sendto(answer, client)

    def _answer(self, query, at):
        if len(query) < 17:
            return None
        labels, i = [], 12
        while i < len(query) and query[i]:
            labels.append(query[i + 1:i + 1 + query[i]].decode("ascii", "replace"))
            i += 1 + query[i]
        question_end = i + 5
        if question_end > len(query):
            return None
        name = ".".join(labels).lower()
        qtype = struct.unpack("!H", query[i + 1:i + 3])[0]
        with self._lock:
            self.questions.append((at, name, qtype))
        flags = 0x8180 if name == self.host else 0x8183  # a response, recursion; NXDOMAIN
        answers = b""
        if name == self.host and qtype == 1:
            answers = (b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4)
                       + socket.inet_aton(FAR))
        header = query[:2] + struct.pack("!HHHHH", flags, 1, 1 if answers else 0, 0, 0)
        return header + query[12:question_end] + answers

    def close(self):
        self.socket.close()


@contextlib.contextmanager
def use_name_server():
    """Name lookups in this mount namespace go to FAR: /etc/resolv.conf names it, and /etc/hosts
    knows only localhost. Undone when the block ends."""
    folder = tempfile.mkdtemp(prefix="lrk-net-")
    files = {"/etc/resolv.conf": "nameserver %s\noptions timeout:2 attempts:2\n" % FAR,
             "/etc/hosts": "127.0.0.1 localhost\n::1 localhost\n"}
    mounted = []
    try:
        for target, text in files.items():
            path = os.path.join(folder, os.path.basename(target))
            with open(path, "w") as f:
                f.write(text)
            subprocess.run(["mount", "--bind", path, target], check=True)
            mounted.append(target)
        yield
    finally:
        for target in reversed(mounted):
            subprocess.run(["umount", target], check=False)
        for name in os.listdir(folder):
            os.unlink(os.path.join(folder, name))
        os.rmdir(folder)
