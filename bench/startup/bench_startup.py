"""Start-up time and memory of larkfold beside a bare WebKitGTK window and Chromium in app mode.

Every program shows the same page: the splash page (larkfold's own, built in; the others load a
copy from a local file) asks the local origin for the web app's manifest and then replaces itself
with the app's entry page, which reports its first frame after two animation frames. Figures:

  start to first request   exec until the manifest request reaches the origin
  start to first frame     exec until the entry page's first-frame report reaches the origin
  PSS                      summed proportional set size of the program's processes, 3 s after
                           the first frame
  idle PSS                 the same, 30 s after the first frame, once the page has been idle
                           (read in the first LRK_BENCH_IDLE_RUNS rounds only: each costs 30 s)
  resident pages           distinct physical pages resident in those processes 3 s after the
                           first frame (the union of their page frame numbers, read from
                           /proc/PID/pagemap, so pages shared between them count once); needs
                           root. Unlike PSS it does not change with what other programs on the
                           machine share.

The bare window draws as larkfold draws on a machine without a GPU (no compositing, no DMA-BUF
renderer), once with WebKit's web-process sandbox on, as larkfold runs its pages, and once
without. The programs run in rounds, each in a fresh X session with a fresh home folder (fresh
website data and a fresh Chromium profile); the order of the programs turns by one place every
round, and each program starts once the machine is back at the load it had when the benchmark
began (what the program before left behind does not slow it). Each figure is the median of the
rounds with its interquartile range [p25-p75]; the load average is printed for every round. Run
inside tests/harness/sandbox.sh, as root for the resident pages:

  LRK_SANDBOX_HOSTS=larkfold.app tests/harness/sandbox.sh python3 bench/startup/bench_startup.py \
      build-test/bin/larkfold build-test/bin/bare_window build-test/src/app/splash/index.html

LRK_BENCH_RUNS sets the number of rounds (default 12), LRK_BENCH_IDLE_RUNS how many of them also
read the idle PSS (default 4); LRK_BENCH_RENDERING=1 adds larkfold and the bare window with
WebKit's default rendering (compositing through OpenGL), to show what larkfold's choice saves.
LRK_BENCH_CHROMIUM is the Chromium command (default "chromium", Debian's package of that name,
installed by hand: it is no dependency of larkfold; without it, or with an empty value, Chromium
is left out).
"""
import array
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "harness"))
from larkfold_harness import Answer, Session, wait_until  # noqa: E402

RUNS = int(os.environ.get("LRK_BENCH_RUNS", "12"))
IDLE_RUNS = int(os.environ.get("LRK_BENCH_IDLE_RUNS", "4"))
RENDERING = os.environ.get("LRK_BENCH_RENDERING") == "1"
CHROMIUM = os.environ.get("LRK_BENCH_CHROMIUM", "chromium")
SETTLE = 3.0  # seconds between the first frame and the memory reading
IDLE = 30.0  # seconds between the first frame and the idle memory reading

ENTRY = """<!doctype html><html><head><meta charset="utf-8"><title>app</title></head>
<body style="background:#0f0f10;color:#d4d4d8;font:16px sans-serif">
<h1>larkfold</h1><p>The web app's entry page.</p>
<script>
requestAnimationFrame(function () {
  requestAnimationFrame(function () { fetch("/frame", {cache: "no-store"}); });
});
</script></body></html>"""


# -- processes and memory ------------------------------------------------------------------
def each_process(file):
    """(pid, text of /proc/PID/`file`) for every process on the machine that still runs."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/%s" % (name, file)) as f:
                yield int(name), f.read()
        except OSError:
            continue


def processes():
    """{pid: (parent pid, session id)} of every process on the machine."""
    table = {}
    for pid, stat in each_process("stat"):
        fields = stat[stat.rindex(")") + 2:].split()
        table[pid] = (int(fields[1]), int(fields[3]))
    return table


def tree(pid):
    """The program's processes: its descendants, and whatever runs in its session (the program
    starts a session of its own, so helpers that detach from their parent still count)."""
    table = processes()
    found = {pid} | {p for p, (_, sid) in table.items() if sid == pid}
    grew = True
    while grew:
        children = {p for p, (parent, _) in table.items() if parent in found} - found
        found |= children
        grew = bool(children)
    return sorted(found)


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pids):
    """CPU time (user and system, in clock ticks) that `pids` have used so far."""
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total


def resident_ranges(pid):
    """Address ranges of `pid` with resident pages, from /proc/PID/smaps."""
    ranges, current = [], None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = head.split("-")
                current = (int(start, 16), int(end, 16))
            elif head == "Rss:" and current and int(line.split()[1]) > 0:
                ranges.append(current)
    return ranges


def resident_pages(pids):
    """Distinct physical pages resident in `pids`, or None without the right to read them."""
    page = os.sysconf("SC_PAGE_SIZE")
    frames = set()
    for p in pids:
        try:
            ranges = resident_ranges(p)
            with open("/proc/%d/pagemap" % p, "rb") as f:
                for start, end in ranges:
                    f.seek(start // page * 8)
                    entries = array.array("Q")
                    entries.frombytes(f.read((end - start) // page * 8))
                    frames.update(e & 0x7FFFFFFFFFFFFF for e in entries if e >> 63)
        except OSError:
            continue
    frames.discard(0)  # without CAP_SYS_ADMIN the kernel hides frame numbers as 0
    return len(frames) if frames else None


SHARED_LIBRARIES = ("libwebkit2gtk-4.1", "libLLVM")


def sharers():
    """Processes that map the engine's largest libraries. Between rounds there should be none:
    PSS splits a shared page between the processes that map it, so one left running (a test's
    window, say) would lower the WebKit programs' PSS by tens of MiB."""
    return [pid for pid, maps in each_process("maps")
            if any(library in maps for library in SHARED_LIBRARIES)]


def cpu_busy(window=0.25):
    """The share of the machine's CPU time spent busy over `window` seconds."""
    def read():
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
        return sum(fields), fields[3] + fields[4]  # all, idle + waiting for I/O
    total, idle = read()
    time.sleep(window)
    total2, idle2 = read()
    return 1.0 - (idle2 - idle) / max(1, total2 - total)


def settle(baseline, limit=20.0):
    """Waits until the machine is back to the load it had when the benchmark started: what the
    last program left behind (Chromium writing its profile as it ends, say) would otherwise slow
    the next one. On a busy machine the baseline is high, and it waits as little."""
    end = time.monotonic() + limit
    calm = 0
    while calm < 2 and time.monotonic() < end:
        calm = calm + 1 if cpu_busy() <= baseline + 0.10 else 0


def rounds(programs, runs, loads, warnings):
    """Yields (round, program, whether it is the round's last) for every program once a round, in
    an order that turns by one place every round. Each program comes once the machine is back at
    the load it had when the benchmark began; `loads` gets the load average before each round and
    `warnings` a line when a process outside the benchmark maps the engine's libraries."""
    baseline = min(cpu_busy() for _ in range(4))
    for round_ in range(runs):
        loads.append(os.getloadavg()[0])
        turn = programs[round_ % len(programs):] + programs[:round_ % len(programs)]
        for n, program in enumerate(turn):
            settle(baseline)
            others = sharers()
            if others:
                warnings.add("processes outside the benchmark mapped the engine's libraries "
                             "before a round (pids %s): PSS was split with them"
                             % " ".join(map(str, others)))
            yield round_, program, n == len(turn) - 1


# -- one run -------------------------------------------------------------------------------
class Run:
    """One program in a fresh X session, with the origin of the entry page: `web` (the origin),
    `process`, `started` (monotonic time of the exec) and, once the block has ended, `stderr`
    (the program's standard error). The program runs in a session of its own, which ends whole
    with the block. The origin is the one `serve(session)` starts when given; otherwise a local
    origin with the manifest and `routes` (by default the entry page that reports its first
    frame). With `user`, the session and the program run as that unprivileged user;
    `gtk_settings` are the desktop's GTK settings (name to value). Given `web`, an origin another
    run made, the program uses that one (there is one port 443)."""

    def __init__(self, argv_of, env, serve=None, routes=None, user=None, gtk_settings=None,
                 web=None):
        self.argv_of, self.extra_env, self.serve, self.user = argv_of, env, serve, user
        self.gtk_settings, self.shared_web = gtk_settings, web
        self.routes = routes or {"/lrk": Answer(200, ENTRY), "/frame": Answer(204, "")}

    def __enter__(self):
        self.session = Session("bench", user=self.user).__enter__()
        s = self.session
        if self.shared_web:
            self.web = self.shared_web
        elif self.serve:
            self.web = self.serve(s)
        else:
            self.web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}"), **self.routes})
        env = dict(s.env)
        # As on a user's machine: the harness's own rendering setting stays out.
        env.pop("WEBKIT_DISABLE_DMABUF_RENDERER", None)
        env.update(self.extra_env)
        if self.gtk_settings:
            s.write_gtk_settings(self.gtk_settings)
            if self.user:
                s._give_to_user(s.home)
        argv = s.as_user(self.argv_of(s))
        self.log_path = os.path.join(s.dir, "program.stderr")
        self.log = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=self.log,
                                        stdin=subprocess.DEVNULL, cwd=s.dir,
                                        start_new_session=True)
        s.processes.append(self.process)
        return self

    def __exit__(self, kind, value, tb):
        # The whole session: Chromium's helpers outlive their parent otherwise.
        try:
            os.killpg(self.process.pid, 15)
        except OSError:
            pass
        self.log.close()
        with open(self.log_path, errors="replace") as f:
            self.stderr = f.read().splitlines()
        return self.session.__exit__(kind, value, tb)


def measure(program, files, idle):
    with Run(lambda s: program["argv"](s, files), program["env"]) as run:
        web, process, started = run.web, run.process, run.started
        wait_until(lambda: web.requests_to("/manifest.webmanifest"), 60, interval=0.002,
                   what="the manifest request")
        request = time.monotonic() - started
        wait_until(lambda: web.requests_to("/frame"), 60, interval=0.002, what="the first frame")
        frame_at = time.monotonic()
        time.sleep(SETTLE)
        pids = tree(process.pid)
        result = {"request": request * 1000, "frame": (frame_at - started) * 1000,
                  "pss": pss_kib(pids) / 1024, "pages": resident_pages(pids),
                  "processes": len(pids), "idle": None}
        if idle:
            time.sleep(max(0.0, frame_at + IDLE - time.monotonic()))
            result["idle"] = pss_kib(tree(process.pid)) / 1024
    result["render"] = next((l.strip() for l in run.stderr if l.startswith("[render]")), None)
    return result


def chromium_argv(s, files):
    profile = os.path.join(s.dir, "chromium-profile")
    argv = [CHROMIUM, "--app=file://" + files["page"], "--user-data-dir=" + profile,
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--password-store=basic",
            # Chromium reads its own certificate store, not the sandbox's test authority.
            "--ignore-certificate-errors"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")
    return argv


# How larkfold draws on a machine without a GPU; the bare window is given the same.
NO_GPU_DRAWING = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}

LARKFOLD = "larkfold"
BARE_SANDBOX = "bare window, sandbox on"
BARE = "bare window, sandbox off"
CHROMIUM_APP = "Chromium --app"
LARKFOLD_DEFAULT = "larkfold, WebKit's default rendering"
BARE_DEFAULT = "bare window, WebKit's default rendering"

PROGRAMS = [
    {"name": LARKFOLD, "env": {}, "argv": lambda s, files: [files["larkfold"]]},
    {"name": BARE_SANDBOX, "env": NO_GPU_DRAWING,
     "argv": lambda s, files: [files["bare"], "--sandbox", files["page"]]},
    {"name": BARE, "env": NO_GPU_DRAWING, "argv": lambda s, files: [files["bare"], files["page"]]},
    {"name": CHROMIUM_APP, "env": {}, "argv": chromium_argv},
]
RENDERING_PROGRAMS = [
    # Any value of the variable leaves the choice to WebKit; "0" keeps compositing on.
    {"name": LARKFOLD_DEFAULT, "env": {"WEBKIT_DISABLE_COMPOSITING_MODE": "0"},
     "argv": lambda s, files: [files["larkfold"]]},
    {"name": BARE_DEFAULT, "env": {},
     "argv": lambda s, files: [files["bare"], "--sandbox", files["page"]]},
]
if RENDERING:
    PROGRAMS += RENDERING_PROGRAMS

# Each aim: (what, numerator, denominator, figure, at most).
AIMS = [
    ("start to first request", LARKFOLD, BARE_SANDBOX, "request", 1.05),
    ("start to first frame", LARKFOLD, CHROMIUM_APP, "frame", 0.85),
    ("PSS", LARKFOLD, CHROMIUM_APP, "pss", 0.45),
    ("PSS", LARKFOLD, BARE_SANDBOX, "pss", 1.05),
]


# -- figures -------------------------------------------------------------------------------
def quartiles(values):
    values = sorted(values)
    if len(values) < 2:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def figure(values, digits=0):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    low, mid, high = quartiles(values)
    return "%.*f [%.*f-%.*f]" % (digits, mid, digits, low, digits, high)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def report(results, renders, loads, warnings):
    """Prints the figures so far (after every round, so that a cut run still reports)."""
    print("rounds: %d, alternating; median [interquartile range]" % len(loads))
    print("load average (1 min) before each round: " + " ".join("%.2f" % l for l in loads))
    for line in sorted(renders):
        print("larkfold chose: " + line)
    for line in sorted(warnings):
        print("warning: " + line)
    print("| program | start to first request (ms) | start to first frame (ms) "
          "| PSS (MiB) | idle PSS (MiB) | resident pages (MiB) | processes |")
    print("|---|---|---|---|---|---|---|")
    page_mib = os.sysconf("SC_PAGE_SIZE") / 2**20
    for name, runs in results.items():
        pages = [r["pages"] * page_mib if r["pages"] else None for r in runs]
        print("| %s | %s | %s | %s | %s | %s | %s |" % (
            name, figure([r["request"] for r in runs]), figure([r["frame"] for r in runs]),
            figure([r["pss"] for r in runs], 1), figure([r["idle"] for r in runs], 1),
            figure(pages, 1), figure([r["processes"] for r in runs])))

    def ratio(a, b, key):
        x, y = median(r[key] for r in results[a]), median(r[key] for r in results[b])
        return x / y if x and y else None

    def shown(value):
        return "%.2f" % value if value is not None else "-"

    pairs = [(LARKFOLD, BARE_SANDBOX), (LARKFOLD, BARE), (BARE_SANDBOX, BARE),
             (LARKFOLD, CHROMIUM_APP), (LARKFOLD, LARKFOLD_DEFAULT), (BARE_SANDBOX, BARE_DEFAULT)]
    print()
    print("| ratio (medians) | first request | first frame | PSS | idle PSS | resident pages |")
    print("|---|---|---|---|---|---|")
    for a, b in pairs:
        if a in results and b in results:
            print("| %s / %s | %s |" % (a, b, " | ".join(
                shown(ratio(a, b, key)) for key in ("request", "frame", "pss", "idle", "pages"))))
    print()
    print("| aim | ratio | at most | |")
    print("|---|---|---|---|")
    for what, a, b, key, most in AIMS:
        if a in results and b in results:
            value = ratio(a, b, key)
            verdict = "-" if value is None else ("met" if value <= most else "missed")
            print("| %s, %s / %s | %s | %.2f | %s |" % (what, a, b, shown(value), most, verdict))
    print(flush=True)


def splash_copy(splash):
    """A copy of the built splash page for the other programs, which publish no app URL: it
    probes the default one, as larkfold's does. Returns its path."""
    with open(splash) as f:
        page = f.read().replace("window.__LRK_APP_URL__ ||", "")
    page_path = "/tmp/lrk-bench-splash.html"
    with open(page_path, "w") as f:
        f.write(page)
    return page_path


def main():
    larkfold, bare, splash = (os.path.abspath(p) for p in sys.argv[1:4])
    files = {"larkfold": larkfold, "bare": bare, "page": splash_copy(splash)}
    programs = [p for p in PROGRAMS
                if p["name"] != CHROMIUM_APP or (CHROMIUM and shutil.which(CHROMIUM))]
    results = {p["name"]: [] for p in programs}
    renders = set()
    warnings = set()
    loads = []
    for round_, program, last in rounds(programs, RUNS, loads, warnings):
        result = measure(program, files, idle=round_ < IDLE_RUNS)
        results[program["name"]].append(result)
        if program["name"] == LARKFOLD and result["render"]:
            renders.add(result["render"])
        if last:
            print("round %d of %d done (load average %.2f); first request, first frame: %s"
                  % (round_ + 1, RUNS, os.getloadavg()[0],
                     ", ".join("%s %.0f/%.0f ms" % (name, runs[-1]["request"], runs[-1]["frame"])
                               for name, runs in results.items())),
                  file=sys.stderr, flush=True)
            report(results, renders, loads, warnings)


if __name__ == "__main__":
    main()
