"""Start-up time and memory of larkfold beside a bare WebKitGTK window.

Time: from exec until the page's first request for the web app's manifest reaches the local
origin (both programs' pages make it at the end of their first load). Memory: the summed
proportional set size (PSS) of the program and its web and network processes, 3 s later.
Runs alternate between the two programs. Run inside tests/harness/sandbox.sh:

  LRK_SANDBOX_HOSTS=larkfold.app tests/harness/sandbox.sh python3 bench/startup/bench_startup.py \
      build/bin/larkfold build/bin/bare_window build/src/lib/splash/index.html
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "harness"))
from larkfold_harness import Answer, Session, wait_until  # noqa: E402

RUNS = int(os.environ.get("LRK_BENCH_RUNS", "5"))


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return pids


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


def measure(argv):
    with Session("bench") as s:
        web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}", hang=False),
                               "/lrk": Answer(200, "<!doctype html><title>app</title>")})
        env = dict(s.env)
        started = time.monotonic()
        process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        s.processes.append(process)
        wait_until(lambda: web.requests_to("/manifest.webmanifest"), 30, interval=0.002,
                   what="the manifest request")
        elapsed = time.monotonic() - started
        time.sleep(3)
        memory = pss_kib(tree(process.pid))
        return elapsed, memory


def main():
    larkfold, bare, splash = sys.argv[1:4]
    with open(splash) as f:
        page = f.read().replace("window.__LRK_APP_URL__ ||", "")
    bare_page = os.path.join("/tmp", "bare-splash.html")
    with open(bare_page, "w") as f:
        f.write(page)
    results = {"larkfold": [], "bare": []}
    for _ in range(RUNS):
        results["larkfold"].append(measure([os.path.abspath(larkfold)]))
        results["bare"].append(measure([os.path.abspath(bare), bare_page]))
    med = {k: (statistics.median(t for t, _ in v), statistics.median(m for _, m in v))
           for k, v in results.items()}
    print("runs per program: %d (alternating)" % RUNS)
    print("%-10s %12s %14s" % ("program", "start (ms)", "memory (MiB)"))
    for k in ("larkfold", "bare"):
        print("%-10s %12.0f %14.1f" % (k, med[k][0] * 1000, med[k][1] / 1024))
    print("ratio larkfold/bare: start %.2f, memory %.2f"
          % (med["larkfold"][0] / med["bare"][0], med["larkfold"][1] / med["bare"][1]))


main()
