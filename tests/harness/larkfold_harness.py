"""End-to-end harness: the real larkfold binary in a real X session, against local HTTPS origins.

Run test scripts inside tests/harness/sandbox.sh (ctest does), which gives a private network in
which the product's hosts resolve to 127.0.0.1 and a throwaway certificate authority is trusted.
A Session starts Xvfb, a window manager (openbox) and a D-Bus session bus, points the desktop's
default handler for http, https, mailto and tel at a recorder, and starts larkfold with a fresh
home folder. Origins are HTTPS servers on 127.0.0.1 whose answers the test chooses.

A Session(display="wayland") is a Wayland session instead: a headless Weston compositor and no
X display at all; display="wayland+x11" adds an X display beside it, as XWayland gives one.
Session(portal=MODE) puts the fake GlobalShortcuts portal of fake_portal.py on the bus.
Session(user=NAME) runs larkfold and its session bus as that unprivileged user, as a user's
desktop does, while the test itself keeps root's view of every process.
"""
import http.server
import json
import os
import pwd
import re
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
LARKFOLD = os.path.abspath(os.environ.get("LRK_BIN", os.path.join(HERE, "..", "..", "build", "bin", "larkfold")))
ARTIFACTS = os.environ.get("LRK_ARTIFACTS", os.path.join(tempfile.gettempdir(), "larkfold-e2e"))
# The fake portal uses Debian's GObject bindings (python3-gi), which belong to the system Python.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls `predicate` until it returns a truthy value; raises AssertionError on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def process_name(pid):
    """The command name of process `pid` ("" once it has ended)."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def process_status(pid):
    """The fields of /proc/PID/status as a dict of texts ({} once the process has ended)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            return dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
    except OSError:
        return {}


def peak_memory_mib(pid):
    """The process's peak resident memory (VmHWM) in MiB."""
    return int(process_status(pid)["VmHWM"].split()[0]) / 1024


def descendants(pid):
    """The ids of every process below `pid`: its children, theirs, and so on."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


class Request:
    """One request an origin received: `at` is its arrival (time.monotonic()), `connection` the
    number of the connection it came on (in the order the origin accepted them)."""

    def __init__(self, method, path, headers, body, at=None, connection=None):
        self.method, self.path, self.headers, self.body = method, path, headers, body
        self.at, self.connection = at, connection
        parsed = urllib.parse.urlsplit(path)
        self.route = parsed.path
        self.query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))


class Answer:
    """What an origin answers: status, headers, body; `delay` seconds before answering, or
    `hang` to never answer (the connection stays open until the origin stops)."""

    def __init__(self, status=200, body=b"", content_type="text/html; charset=utf-8",
                 headers=None, delay=0.0, hang=False, stall_after=None, drop_after=None,
                 drip_every=None, resume=None, held=None):
        """`stall_after` / `drop_after` bytes: send that much of the body (the headers announce
        all of it), then keep the connection open until the origin stops / close it. With
        `resume` (a threading.Event), a stalled answer sends the rest once the event is set.
        `drip_every` seconds: send the body one byte at a time, that far apart.
        `held`: a threading.Event; the answer goes out once the test sets it."""
        self.status, self.content_type, self.delay, self.hang = status, content_type, delay, hang
        self.stall_after, self.drop_after, self.resume = stall_after, drop_after, resume
        self.drip_every, self.held = drip_every, held
        self.body = body.encode() if isinstance(body, str) else body
        self.headers = headers or {}


class Origin:
    """An HTTPS (or, with tls=False, HTTP) server on host:port (127.0.0.1 unless given). `routes`
    maps a path to an Answer or to a function(Request) -> Answer; unknown paths answer 404. Every
    request is recorded, so a page can report to the test with fetch("/report?...").

    Each connection is served on a thread of its own, its TLS handshake included, so a slow
    client does not hold up the next one. With http2=True the origin offers HTTP/2 as well
    (ALPN) and serves it to clients that take it (h2_origin.py; such answers honour `status`,
    `body`, `content_type`, `headers` and `delay`). `log` records, in order, (time.monotonic(),
    connection number, event) for every connection accepted ("connected"), every TLS handshake
    done ("secured") and every request ("GET /path"): what a client waited for, round trip by
    round trip."""

    def __init__(self, port, routes=None, tls=True, host="127.0.0.1", http2=False):
        self.port, self.routes, self.requests = port, dict(routes or {}), []
        self.answered = []  # the requests whose whole answer went out (or whose client had gone)
        self.log = []
        self._connections = []
        self._lock, self._stop = threading.Lock(), threading.Event()
        self._serving = threading.local()  # the connection number of the thread's connection
        self._accepted = {}  # file descriptor of an accepted socket -> its connection number
        origin = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # An answer's head and body go out together, in one write, as a web server sends
            # a small answer; the answers that send their body in parts flush each part.
            wbufsize = -1

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = origin.record(Request(self.command, self.path, dict(self.headers),
                                                body))
                answer = origin.answer_to(request)
                if answer.hang:
                    origin._stop.wait()
                    return
                if answer.held is not None:
                    while not answer.held.wait(0.05):
                        if origin._stop.is_set():
                            return
                if answer.delay:
                    time.sleep(answer.delay)
                self.send_response(answer.status)
                self.send_header("Content-Type", answer.content_type)
                self.send_header("Content-Length", str(len(answer.body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in answer.headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command == "HEAD":
                    return
                if answer.drip_every is not None:
                    for i in range(len(answer.body)):
                        self.wfile.write(answer.body[i:i + 1])
                        self.wfile.flush()
                        if origin._stop.wait(answer.drip_every):
                            break
                    self.close_connection = True
                    return
                cut = answer.stall_after if answer.stall_after is not None else answer.drop_after
                if cut is None:
                    try:
                        self.wfile.write(answer.body)
                        self.wfile.flush()
                    except OSError:
                        self.close_connection = True  # the client had gone (it gave up)
                    with origin._lock:
                        origin.answered.append(request)
                    return
                self.wfile.write(answer.body[:cut])
                self.wfile.flush()
                if answer.stall_after is not None and answer.resume is not None:
                    while not answer.resume.wait(0.1) and not origin._stop.is_set():
                        pass
                    if answer.resume.is_set():
                        self.wfile.write(answer.body[cut:])
                        return
                if answer.stall_after is not None:
                    origin._stop.wait()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

            do_GET = do_POST = do_HEAD = do_OPTIONS = _handle

            def setup(self):
                super().setup()
                with origin._lock:
                    origin._connections.append(self.connection)

        context = None
        if tls:
            tls_dir = os.environ["LRK_TLS_DIR"]
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(tls_dir, "server.pem"),
                                    os.path.join(tls_dir, "server.key"))
            if http2:
                context.set_alpn_protocols(["h2", "http/1.1"])

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def get_request(self):
                connection, address = super().get_request()
                # Each write goes out at once, as a real server's answer does: with Nagle's
                # algorithm an answer's body would wait for the client to acknowledge its head.
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                with origin._lock:
                    number = len([e for e in origin.log if e[2] == "connected"]) + 1
                    origin._accepted[connection.fileno()] = number
                    origin.log.append((time.monotonic(), number, "connected"))
                return connection, address

            def finish_request(self, connection, address):
                # On the connection's own thread: the TLS handshake, then the requests.
                with origin._lock:
                    origin._serving.number = origin._accepted.pop(connection.fileno(), None)
                if context is None:
                    self.RequestHandlerClass(connection, address, self)
                    return
                try:
                    secured = context.wrap_socket(connection, server_side=True)
                except OSError:
                    return  # the client gave up on the handshake, or refused the certificate
                with origin._lock:
                    origin.log.append((time.monotonic(), origin._serving.number, "secured"))
                try:
                    if secured.selected_alpn_protocol() == "h2":
                        with origin._lock:
                            origin._connections.append(secured)
                        import h2_origin
                        h2_origin.serve(origin, secured)
                    else:
                        self.RequestHandlerClass(secured, address, self)
                except OSError:
                    pass
                finally:
                    self.shutdown_request(secured)

            def handle_error(self, request, address):
                # A client that went away mid-answer is no failure of the origin's; anything
                # else (a route that raised) is reported as the server reports it.
                if not isinstance(sys.exc_info()[1], OSError):
                    super().handle_error(request, address)

        self.server = Server((host, port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        """Stops answering: closes the listening socket and every open connection, as a server
        that went away does."""
        self._stop.set()
        self.server.shutdown()
        self.server.server_close()
        with self._lock:
            connections, self._connections = self._connections, []
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def record(self, request):
        """Records a request that arrived on the current thread's connection."""
        request.at = time.monotonic()
        request.connection = getattr(self._serving, "number", None)
        with self._lock:
            self.requests.append(request)
            self.log.append((request.at, request.connection,
                             "%s %s" % (request.method, request.route)))
        return request

    def answer_to(self, request):
        """The Answer the routes give `request` (404 for an unknown path)."""
        answer = self.routes.get(request.route)
        if callable(answer):
            answer = answer(request)
        return answer if answer is not None else Answer(404, "not found", "text/plain")

    def requests_to(self, route):
        with self._lock:
            return [r for r in self.requests if r.route == route]

    def wait_for_request(self, route, timeout=10.0, count=1):
        return wait_until(lambda: len(self.requests_to(route)) >= count and self.requests_to(route),
                          timeout, what="a request to " + route)

    def wait_for_answer(self, route, timeout=10.0, count=1):
        """Waits until `count` requests to `route` have had their whole answer sent (or found
        their client gone)."""
        def sent():
            with self._lock:
                return len([r for r in self.answered if r.route == route]) >= count
        return wait_until(sent, timeout, what="the answer to " + route)

    def reports(self):
        """The query of every /report request, in arrival order."""
        return [r.query for r in self.requests_to("/report")]


class Session:
    """One desktop session (X11, or Wayland: see `display`) with larkfold. Use as a context
    manager."""

    def __init__(self, name, env=None, screen="1600x1000", display="x11", portal=None,
                 user=None):
        if display not in ("x11", "wayland", "wayland+x11"):
            raise ValueError("display is x11, wayland or wayland+x11")
        self.name = name
        self.screen = screen
        self.extra_env = dict(env or {})
        self.origins, self.processes = [], []
        self.larkfold = None
        self.display, self.portal_mode = display, portal
        self.wayland = display.startswith("wayland")
        self.user = pwd.getpwnam(user) if user else None

    # -- set-up -----------------------------------------------------------------------------
    def __enter__(self):
        if os.environ.get("LRK_IN_SANDBOX") != "1":
            raise RuntimeError("run the end-to-end tests inside tests/harness/sandbox.sh")
        self.dir = tempfile.mkdtemp(prefix="lrk-e2e-")
        self.home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        for d in (self.home, runtime):
            os.makedirs(d)
        os.chmod(runtime, 0o700)
        if self.user:
            # The session's folders are the user's: larkfold, its helpers and its web processes
            # create what they need there, as in the user's own home.
            for d in (self.dir, self.home, runtime):
                os.chown(d, self.user.pw_uid, self.user.pw_gid)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        }
        self._install_recorder()
        if self.user:
            # The desktop's folders exist before the window manager (root's) writes into them,
            # so that they are the user's too.
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
                os.makedirs(self.env[name], exist_ok=True)
            self._give_to_user(self.home)
        if self.wayland:
            self._start_compositor()
        if self.display != "wayland":
            self._start_display()
        self._start_bus()
        if self.display != "wayland":
            self._spawn(["openbox", "--sm-disable"], "openbox")
            wait_until(lambda: self._wm_running(), 10, what="the window manager")
        if self.portal_mode:
            self._start_portal(self.portal_mode)
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            try:
                os.makedirs(ARTIFACTS, exist_ok=True)
                self.screenshot(os.path.join(ARTIFACTS, self.name + ".png"))
                shutil.copy(self.stderr_path(), os.path.join(ARTIFACTS, self.name + ".stderr"))
            except Exception:
                pass
        for origin in self.origins:
            origin.stop()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def as_user(self, argv):
        """`argv` run as the session's user (unchanged without one): with that user's ids and
        groups and no capabilities, as a user's own programs run."""
        if not self.user:
            return list(argv)
        return ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                "--init-groups", "--inh-caps=-all", "--bounding-set=-all", "--"] + list(argv)

    def _give_to_user(self, folder):
        for root, dirs, files in os.walk(folder):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, self.user.pw_uid, self.user.pw_gid)

    def _spawn(self, argv, name, env=None):
        log = open(os.path.join(self.dir, name + ".log"), "ab")
        process = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL, cwd=self.dir)
        self.processes.append(process)
        return process

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                 self.screen + "x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.processes.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_bus(self):
        address = "unix:path=" + os.path.join(self.dir, "bus")
        self._spawn(self.as_user(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                  "--address=" + address]), "dbus")
        wait_until(lambda: os.path.exists(os.path.join(self.dir, "bus")), 10, what="the bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_compositor(self):
        """A headless Weston with the pixman renderer (so that it can take screenshots, which
        its debug protocol allows) and its desktop shell. Its socket lives in the private
        XDG_RUNTIME_DIR."""
        socket = "wayland-lrk"
        self._spawn(["weston", "--backend=headless-backend.so", "--socket=" + socket,
                     "--width=" + self.screen.split("x")[0],
                     "--height=" + self.screen.split("x")[1], "--use-pixman", "--debug",
                     "--idle-time=0", "--no-config", "--log=" + os.path.join(self.dir, "weston.log")],
                    "weston")
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], socket)
        wait_until(lambda: os.path.exists(path) and self._compositor_answers(socket), 15,
                   what="the Wayland compositor")
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["XDG_SESSION_TYPE"] = "wayland"
        self.env.pop("DISPLAY", None)

    def _compositor_answers(self, socket):
        env = dict(self.env, WAYLAND_DISPLAY=socket)
        out = subprocess.run(["weston-info"], env=env, capture_output=True, text=True)
        return "weston_screenshooter" in out.stdout

    def _start_portal(self, mode):
        self.portal_record = os.path.join(self.dir, "portal.jsonl")
        self._spawn([SYSTEM_PYTHON, os.path.join(HERE, "fake_portal.py"), mode,
                     self.portal_record], "portal")
        wait_until(lambda: any(c["call"] == "ready" for c in self.portal_calls()), 15,
                   what="the fake portal")

    def portal_calls(self, name=None):
        """What larkfold asked of the fake portal, in order (dicts with "call")."""
        try:
            with open(self.portal_record) as f:
                calls = [json.loads(line) for line in f if line.strip()]
        except (AttributeError, FileNotFoundError):
            return []
        return [c for c in calls if name is None or c["call"] == name]

    def portal_press(self, activation_token=""):
        """Has the fake portal activate (and then deactivate) every shortcut it has bound."""
        self.bus_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                      "org.larkfold.test.FakePortal.Press", json.dumps(activation_token))

    def bus_call(self, dest, path, method, *args):
        """A method call on the session bus (gdbus; GVariant text arguments)."""
        return self.x(*self.as_user(["gdbus"]), "call", "--session", "--dest", dest,
                      "--object-path", path,
                      "--method", method, *args)

    def main_loop_barrier(self, timeout=10.0):
        """Returns once larkfold's main loop has answered a call made now (a D-Bus call to its
        application actions, which the main loop serves). What reached larkfold before the
        call, an X event or a D-Bus signal, has been handled by then: a test that must show
        that nothing more follows an event waits for this rather than for a time."""
        def answered():
            out = subprocess.run(self.as_user(["gdbus"]) + ["call", "--session", "--dest",
                                                            "app.larkfold.desktop",
                                  "--object-path", "/app/larkfold/desktop", "--method",
                                  "org.gtk.Actions.List"], env=self.env, capture_output=True,
                                 text=True)
            return out.returncode == 0
        wait_until(answered, timeout, what="larkfold's main loop to answer")

    def wait_for_placement(self, window, timeout=15.0):
        """Waits until the window manager has framed the window and its place, size and state
        stay the same across a round trip of larkfold's main loop: what larkfold and the window
        manager do on mapping it (restoring a place, maximizing) is done."""
        wait_until(lambda: self.is_viewable(window) and "_NET_FRAME_EXTENTS(" in self.x(
            "xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False), timeout,
                   what="the window manager to frame the window")

        def settled():
            before = (self.window_geometry(window), self.wm_state(window))
            self.main_loop_barrier()
            return before == (self.window_geometry(window), self.wm_state(window))
        wait_until(settled, timeout, what="the window to settle")

    def key_grabbed(self, combination):
        """Whether another client holds a passive grab of `combination` ("ctrl+shift+space") on
        the root window: a grab of it by this process is refused. Ask only once the holder has
        finished registering, since a grab made here in between would take the key from it."""
        return x_key_grabbed(self.env["DISPLAY"], combination)

    def _wm_running(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True)
        return "window id" in out.stdout

    def _install_recorder(self):
        """Points the desktop's default handler for web, mail and telephone URLs at a script
        that writes each URL it is given to a file, one per line."""
        self.opened_path = os.path.join(self.dir, "opened.txt")
        recorder = os.path.join(self.dir, "record-open")
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\nfor u in \"$@\"; do printf '%%s\\n' \"$u\" >> '%s'; done\n"
                    % self.opened_path)
        os.chmod(recorder, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps)
        schemes = ["http", "https", "mailto", "tel"]
        self._recorder = recorder
        self._defaults = {s: "lrk-recorder.desktop" for s in schemes}
        with open(os.path.join(apps, "lrk-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                    "MimeType=%s\nNoDisplay=true\n"
                    % (recorder, "".join("x-scheme-handler/%s;" % s for s in schemes)))
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write("x-scheme-handler/%s=lrk-recorder.desktop\n" % s)

    def install_handler(self, name, argv, schemes):
        """Makes a program the desktop's default handler for `schemes` (instead of the
        recorder). `argv` is its command line; the URL is appended. Call before start()."""
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        desktop_id = "lrk-%s.desktop" % name
        with open(os.path.join(apps, desktop_id), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%u\nMimeType=%s\n"
                    "NoDisplay=true\n" % (name, " ".join(argv),
                                           "".join("x-scheme-handler/%s;" % s for s in schemes)))
        self._set_defaults({s: desktop_id for s in schemes})

    def install_recording_handler(self, name, schemes):
        """Makes a script named `name` the desktop's default handler for `schemes`; it writes each
        URL it is given to a file. Returns a function that reads them, in order. Call before
        start()."""
        record = os.path.join(self.dir, name + ".txt")
        handler = os.path.join(self.dir, name)
        with open(handler, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
        os.chmod(handler, 0o755)
        self.install_handler(name, [handler], schemes)

        def opened():
            try:
                with open(record) as f:
                    return f.read().splitlines()
            except FileNotFoundError:
                return []
        return opened

    def remove_handlers(self, schemes):
        """Leaves the desktop without any handler for `schemes`: no default, the recorder no
        longer offers them, and the system's applications that do are hidden. Call before
        start()."""
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        wanted = set("x-scheme-handler/%s" % s for s in schemes)
        for data_dir in os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(":"):
            folder = os.path.join(data_dir, "applications")
            for entry in (os.listdir(folder) if os.path.isdir(folder) else []):
                if not entry.endswith(".desktop") or entry.startswith("lrk-"):
                    continue
                try:
                    with open(os.path.join(folder, entry), errors="replace") as f:
                        declared = set(re.findall(r"x-scheme-handler/[A-Za-z0-9+.-]+", f.read()))
                except OSError:
                    continue
                if declared & wanted:
                    with open(os.path.join(apps, entry), "w") as f:
                        f.write("[Desktop Entry]\nType=Application\nName=hidden\nHidden=true\n")
        self._set_defaults({s: None for s in schemes})

    def _set_defaults(self, changes):
        """Rewrites the recorder's entry and mimeapps.list with `changes` (scheme -> desktop id,
        or None for no handler at all)."""
        self._defaults.update(changes)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        recorded = [s for s, d in self._defaults.items() if d == "lrk-recorder.desktop"]
        with open(os.path.join(apps, "lrk-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                    "MimeType=%s\nNoDisplay=true\n"
                    % (self._recorder, "".join("x-scheme-handler/%s;" % s for s in recorded)))
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s, d in self._defaults.items():
                if d:
                    f.write("x-scheme-handler/%s=%s\n" % (s, d))

    def status_watcher(self):
        """Starts a StatusNotifierWatcher (the status area's registry) on this session's bus;
        returns the path of its record of registrations."""
        record = os.path.join(self.dir, "status-watcher.jsonl")
        self._spawn([SYSTEM_PYTHON, os.path.join(HERE, "status_watcher.py"), record],
                    "status-watcher")
        wait_until(lambda: self.records(record, "ready"), 10, what="the status watcher")
        return record

    @staticmethod
    def records(path, call=None):
        """The JSON lines of a recording test service, those of one call when given."""
        try:
            with open(path) as f:
                entries = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e for e in entries if call is None or e["call"] == call]

    def notification_server(self):
        """Starts a desktop notification service on this session's bus; returns it."""
        server = NotificationServer(self)
        wait_until(lambda: server.calls("ready"), 10, what="the notification service")
        return server

    # -- origins and larkfold ------------------------------------------------------------------
    def origin(self, port=443, routes=None, tls=True, host="127.0.0.1", http2=False):
        origin = Origin(port, routes, tls, host, http2)
        self.origins.append(origin)
        return origin

    def start(self, args=(), env=None, wait_for_window=True):
        """Starts larkfold (the first launch); returns the process."""
        self.larkfold = self.launch(args, env)
        # A Wayland session has no window to look up: tests there watch the page and the screen.
        if wait_for_window and self.display != "wayland":
            self.window_id()
        return self.larkfold

    def launch(self, args=(), env=None):
        """Launches larkfold once more (a second launch hands over to the running one)."""
        run_env = dict(self.env)
        run_env.update(self.extra_env)
        run_env.update(env or {})
        stderr = open(self.stderr_path(), "ab")
        process = subprocess.Popen(self.as_user([LARKFOLD, *args]), env=run_env, stdout=stderr,
                                   stderr=stderr, stdin=subprocess.DEVNULL, cwd=self.dir)
        self.processes.append(process)
        return process

    def stderr_path(self):
        return os.path.join(self.dir, "larkfold.stderr")

    def stderr_lines(self):
        try:
            with open(self.stderr_path(), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def larkfold_lines(self, prefix="["):
        """larkfold's own diagnostic lines (those that start with a bracketed tag)."""
        return [line for line in self.stderr_lines() if line.startswith(prefix)]

    def event_lines(self):
        """larkfold's diagnostic lines, less those every start may write on its own: the one
        "[render]" line and the quiet update check's "[updater]" lines."""
        return [line for line in self.larkfold_lines()
                if not line.startswith(("[render]", "[updater]"))]

    def wait_for_line(self, pattern, timeout=10.0):
        regex = re.compile(pattern)
        return wait_until(lambda: next((l for l in self.stderr_lines() if regex.search(l)), None),
                          timeout, what="a line matching " + pattern)

    def web_processes(self):
        """The web content processes of the running larkfold: WebKit's web processes among its
        descendants (with the sandbox on they run below bubblewrap, not as its children)."""
        return [pid for pid in descendants(self.larkfold.pid)
                if process_name(pid).startswith("WebKitWebProces")]

    def opened_urls(self):
        try:
            with open(self.opened_path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    # -- the X session ----------------------------------------------------------------------
    def x(self, *argv, check=True):
        out = subprocess.run(list(argv), env=self.env, capture_output=True, text=True)
        if check and out.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(argv), out.stderr.strip()))
        return out.stdout

    def window_id(self, name="^larkfold$", timeout=15.0, visible=True):
        if self.display == "wayland":
            raise AssertionError("a Wayland session has no X window ids")
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name]

        def found():
            # One search per look: a search finds nothing when a window of another client
            # vanishes while it runs (a killed web process's), so a second one may differ.
            ids = self.x(*args, check=False).split()
            return ids[0] if ids else None
        return wait_until(found, timeout, what="a window named " + name)

    def window_geometry(self, window):
        out = self.x("xdotool", "getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def is_viewable(self, window):
        return "Map State: IsViewable" in self.x("xwininfo", "-id", window, check=False)

    def is_shown(self, window):
        """Whether the window is on screen: mapped and not minimized."""
        return self.is_viewable(window) and "_NET_WM_STATE_HIDDEN" not in self.wm_state(window)

    def active_window(self):
        return self.x("xdotool", "getactivewindow", check=False).strip()

    def dialogs(self, title="^larkfold$"):
        """The visible dialog windows whose title matches `title`."""
        found = []
        for window in self.x("xdotool", "search", "--onlyvisible", "--name", title,
                             check=False).split():
            kind = self.x("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", check=False)
            if "_NET_WM_WINDOW_TYPE_DIALOG" in kind:
                found.append(window)
        return found

    def popups(self, kind):
        """larkfold's visible windows of one _NET_WM_WINDOW_TYPE: "POPUP_MENU" for an open menu
        (the application menu, a page's context menu), "COMBO" for the completion list of an
        entry."""
        def types(window):
            out = self.x("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", check=False)
            return re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", out.split("=", 1)[-1])
        return [w for w in self.x("xdotool", "search", "--onlyvisible", "--class", "larkfold",
                                  check=False).split() if kind in types(w)]

    def wait_for_dialog(self, timeout=10.0):
        return wait_until(lambda: (self.dialogs() or [None])[0], timeout, what="a dialog")

    def answer_dialog(self, window, *keys):
        """Answers a dialog with real key presses and waits for it to close."""
        self.x("xdotool", "windowactivate", "--sync", window, check=False)
        self.key(*keys)
        wait_until(lambda: not self.is_viewable(window), 5, what="the dialog to close")

    def key(self, *keys, window=None):
        args = ["xdotool", "key"] + (["--window", window] if window else []) + list(keys)
        self.x(*args)

    def click(self, x, y, button=1, modifiers=()):
        for m in modifiers:
            self.x("xdotool", "keydown", m)
        self.x("xdotool", "mousemove", str(x), str(y), "click", str(button))
        for m in modifiers:
            self.x("xdotool", "keyup", m)

    def wm_state(self, window):
        """The window's _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_FULLSCREEN"}."""
        out = self.x("xprop", "-id", window, "_NET_WM_STATE", check=False)
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out.split("=", 1)[-1]))

    def state_file(self):
        """larkfold's window-state file in this session's configuration folder."""
        return os.path.join(self.env["XDG_CONFIG_HOME"], "app.larkfold.desktop",
                            ".window-state.json")

    def write_gtk_settings(self, settings):
        """Writes this desktop's GTK settings (`settings`: name to value), which GTK programs
        read when they start."""
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Settings]\n" + "".join("%s=%s\n" % item for item in settings.items()))

    def activate_action(self, name):
        """Activates one of larkfold's application actions over the session bus, as the desktop
        does from outside the window (the menu items are application actions)."""
        self.x(*self.as_user(["gdbus"]), "call", "--session", "--dest", "app.larkfold.desktop",
               "--object-path",
               "/app/larkfold/desktop", "--method", "org.gtk.Actions.Activate", name, "[]", "{}")

    def splash_notice_drawn(self, name="notice"):
        """Whether the splash page's "no connection · retry" line is drawn: light pixels near the
        window's centre on the page's dark surface. Only the page draws them (the window's own
        background has the page's dark colour), so a blank web view fails this."""
        g = self.window_geometry(self.window_id())
        cx, cy = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
        return self.light_drawn(cx - 120, cy - 12, 240, 24, name)

    def light_drawn(self, x, y, width, height, name="region"):
        """Whether anything light (text of larkfold's notices) is drawn in the width x height
        part of the screen whose top left corner is (x, y), which otherwise shows a dark page."""
        path = self.screenshot(os.path.join(self.dir, name + ".png"))
        out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                              "-format", "%[fx:maxima.intensity]", "info:"],
                             capture_output=True, text=True).stdout
        return float(out or 0) > 0.4

    def screenshot(self, path):
        if self.wayland:
            # weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
            shots = os.path.join(self.dir, "shots")
            shutil.rmtree(shots, ignore_errors=True)
            os.makedirs(shots)
            subprocess.run(["weston-screenshooter"], env=self.env, cwd=shots, check=True,
                           capture_output=True, timeout=20)
            taken = [f for f in os.listdir(shots) if f.endswith(".png")]
            if not taken:
                raise AssertionError("the compositor took no screenshot")
            shutil.move(os.path.join(shots, taken[0]), path)
            return path
        self.x("import", "-window", "root", path)
        return path

    def darkest(self, window, gravity, width, height):
        """The intensity of the darkest pixel, from 0 (black) to 1 (white), in a width x height
        part of the window at the side or corner that `gravity` names ("SouthEast": its bottom
        right corner): whether a label there is drawn dark, as enabled, or in grey."""
        path = os.path.join(self.dir, "window.png")
        self.x("import", "-window", window, path)
        out = subprocess.run(["convert", path, "-gravity", gravity, "-crop",
                              "%dx%d+0+0" % (width, height), "+repage", "-format",
                              "%[fx:minima.intensity]", "info:"],
                             capture_output=True, text=True).stdout
        return float(out or 1)

    def pixel(self, x, y):
        """The colour at screen position (x, y) as (r, g, b)."""
        path = os.path.join(self.dir, "pixel.png")
        self.screenshot(path)
        out = subprocess.run(["convert", path, "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:"],
                             capture_output=True, text=True).stdout
        m = re.search(r"\((\d+),(\d+),(\d+)", out)
        if not m:
            raise AssertionError("no pixel: " + out)
        return tuple(int(v) for v in m.groups())


_X_MODIFIERS = {"shift": 1, "ctrl": 4, "control": 4, "alt": 8, "super": 64}
_X_BAD_ACCESS = 10


def x_key_grabbed(display_name, combination):
    """Whether a passive grab of `combination` on the root window of `display_name` is held by
    some client (libX11 through ctypes: there is no tool that lists grabs)."""
    import ctypes
    import xlib
    x = xlib.load()
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    x.XSetErrorHandler.argtypes = [handler_type]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    refused = []

    class ErrorEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                    ("error_code", ctypes.c_ubyte)]

    def on_error(_display, event):
        refused.append(ctypes.cast(event, ctypes.POINTER(ErrorEvent)).contents.error_code)
        return 0

    handler = handler_type(on_error)
    *names, key = combination.lower().split("+")
    modifiers = 0
    for name in names:
        modifiers |= _X_MODIFIERS[name]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise AssertionError("cannot open display " + display_name)
    x.XSetErrorHandler(handler)
    try:
        root = x.XDefaultRootWindow(display)
        keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(key.encode()))
        x.XGrabKey(display, keycode, modifiers, root, 1, 1, 1)
        x.XSync(display, 0)
        if not refused:
            x.XUngrabKey(display, keycode, modifiers, root)
            x.XSync(display, 0)
        return _X_BAD_ACCESS in refused
    finally:
        x.XCloseDisplay(display)
        x.XSetErrorHandler(handler_type())


class NotificationServer:
    """The test notification service (notification_server.py) on a session's bus: records
    every call, and clicks a notification on request."""

    def __init__(self, session):
        self.record = os.path.join(session.dir, "notifications.jsonl")
        self.control = os.path.join(session.dir, "notifications.control")
        # The service needs GLib's Python binding, which the system's Python has.
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
        session._spawn([python, os.path.join(HERE, "notification_server.py"), self.record,
                        self.control], "notifications")

    def calls(self, method="Notify"):
        try:
            with open(self.record) as f:
                entries = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e for e in entries if e["method"] == method]

    def click(self, notification_id, action="default"):
        with open(self.control + ".tmp", "w") as f:
            f.write("%d %s\n" % (notification_id, action))
        os.rename(self.control + ".tmp", self.control)


def main():
    unittest.main(verbosity=2)
