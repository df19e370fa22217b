"""Memory and CPU of larkfold while its window is hidden, beside its shown window and beside
Chromium's minimized window (Chromium in app mode, the same page).

Each program starts in a fresh X session on the splash page, which hands over to the web app's
entry page (as in bench/startup). Once the entry page has drawn its first frame and a few seconds
have passed, larkfold's window is read shown (PSS and CPU), then closed, which only hides it;
Chromium's window is minimized instead. At each mark (by default 1 and 5 minutes after the window
went) the tree's PSS is read, and its CPU use over the next CPU window (default 60 s) of idling:

  PSS   summed proportional set size of the program's processes
  CPU   CPU time of those processes over the window, as a share of one core (%)

The programs run in rounds in alternating order; each figure is the median of the rounds with its
interquartile range [p25-p75], and the ratios are of medians. The load average is printed for
every round: figures for README come from a quiet machine (no build, no test, nothing else). Run
inside tests/harness/sandbox.sh:

  LRK_SANDBOX_HOSTS=larkfold.app tests/harness/sandbox.sh python3 bench/hidden/bench_hidden.py \
      build-test/bin/larkfold build-test/src/app/splash/index.html

LRK_BENCH_RUNS sets the number of rounds (default 3; a round of both programs takes about 13
minutes with the default marks), LRK_BENCH_MARKS the marks in seconds after hiding (default
"60,300"), LRK_BENCH_CPU_WINDOW the CPU window in seconds (default 60). LRK_BENCH_CHROMIUM is the
Chromium command, as in bench/startup (without it Chromium is left out and so are its ratios).
"""
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))
from bench_startup import (CHROMIUM, Run, chromium_argv, cpu_ticks, figure, median,  # noqa: E402
                           pss_kib, rounds, tree)
from larkfold_harness import wait_until  # noqa: E402

RUNS = int(os.environ.get("LRK_BENCH_RUNS", "3"))
MARKS = [float(m) for m in os.environ.get("LRK_BENCH_MARKS", "60,300").split(",")]
CPU_WINDOW = float(os.environ.get("LRK_BENCH_CPU_WINDOW", "60"))
SETTLE = 5.0  # seconds between the first frame and the shown reading
TICK = os.sysconf("SC_CLK_TCK")

LARKFOLD = "larkfold"
CHROMIUM_MINIMIZED = "Chromium --app"


def reading(root):
    """PSS now, then the tree's CPU share of one core over the CPU window."""
    pss = pss_kib(tree(root)) / 1024
    before, start = cpu_ticks(tree(root)), time.monotonic()
    time.sleep(CPU_WINDOW)
    pids = tree(root)
    used = (cpu_ticks(pids) - before) / TICK
    return {"pss": pss, "cpu": 100.0 * used / (time.monotonic() - start)}


def hide_larkfold(s, process):
    # Closed with the window's close button, as a user closes it, which only hides it. (A key
    # press would reach the page first and load the spelling dictionaries, which a shown window
    # that nobody typed into has not loaded either.) The button sits at the right end of the
    # title strip.
    window = s.window_id()
    g = s.window_geometry(window)
    s.click(g["X"] + g["WIDTH"] - 20, g["Y"] + 18)
    wait_until(lambda: not s.is_viewable(window), 10, what="larkfold's window to hide")


def minimize_chromium(s, process):
    window = wait_until(lambda: s.x("xdotool", "search", "--onlyvisible", "--pid",
                                    str(process.pid), check=False).split(), 20,
                        what="Chromium's window")[-1]
    s.x("xdotool", "windowminimize", "--sync", window)


def measure(program, files):
    result = {}
    with Run(lambda s: program["argv"](s, files), {}) as run:
        wait_until(lambda: run.web.requests_to("/frame"), 60, what="the first frame")
        time.sleep(SETTLE)
        if program["name"] == LARKFOLD:
            result["shown"] = reading(run.process.pid)
        program["hide"](run.session, run.process)
        hidden_at = time.monotonic()
        for mark in MARKS:
            time.sleep(max(0.0, hidden_at + mark - time.monotonic()))
            result[mark] = reading(run.process.pid)
    result["released"] = any(l.startswith("[memory] released") for l in run.stderr)
    return result


PROGRAMS = [
    {"name": LARKFOLD, "argv": lambda s, files: [files["larkfold"]], "hide": hide_larkfold},
    {"name": CHROMIUM_MINIMIZED, "argv": chromium_argv, "hide": minimize_chromium},
]


def label(mark):
    return "%g s" % mark if mark < 60 else "%g min" % (mark / 60)


def report(results, loads, warnings):
    print()
    print("rounds: %d; load average before each: %s"
          % (len(loads), " ".join("%.2f" % l for l in loads)))
    for w in sorted(warnings):
        print("warning: " + w)
    print("%-34s %-24s %-24s" % ("", "PSS (MiB)", "CPU (% of one core)"))
    rows = []
    for name, runs in results.items():
        keys = (["shown"] if name == LARKFOLD else []) + MARKS
        for key in keys:
            what = "window shown" if key == "shown" else "hidden %s" % label(key)
            if name != LARKFOLD and key != "shown":
                what = "minimized %s" % label(key)
            pss = [r[key]["pss"] for r in runs]
            cpu = [r[key]["cpu"] for r in runs]
            rows.append((name, key, median(pss), median(cpu)))
            print("%-34s %-24s %-24s" % ("%s, %s" % (name, what), figure(pss, 1), figure(cpu, 2)))
    medians = {(name, key): (pss, cpu) for name, key, pss, cpu in rows}
    print()
    for mark in MARKS:
        hidden = medians.get((LARKFOLD, mark))
        shown = medians.get((LARKFOLD, "shown"))
        chromium = medians.get((CHROMIUM_MINIMIZED, mark))
        if hidden and shown:
            print("larkfold hidden %s / shown: PSS %.2f" % (label(mark), hidden[0] / shown[0]))
        if hidden and chromium and chromium[1] > 0:
            print("larkfold hidden %s / Chromium minimized: CPU %.2f (aim at most 0.5), PSS %.2f"
                  % (label(mark), hidden[1] / chromium[1], hidden[0] / chromium[0]))
    released = [r.get("released") for r in results.get(LARKFOLD, [])]
    print("larkfold released its caches while hidden in %d of %d rounds"
          % (sum(1 for r in released if r), len(released)))
    sys.stdout.flush()


def main():
    larkfold, splash = (os.path.abspath(p) for p in sys.argv[1:3])
    with open(splash) as f:
        page = f.read().replace("window.__LRK_APP_URL__ ||", "")
    page_path = "/tmp/lrk-bench-hidden-splash.html"
    with open(page_path, "w") as f:
        f.write(page)
    files = {"larkfold": larkfold, "page": page_path}
    programs = [p for p in PROGRAMS
                if p["name"] != CHROMIUM_MINIMIZED or (CHROMIUM and shutil.which(CHROMIUM))]
    results = {p["name"]: [] for p in programs}
    warnings, loads = set(), []
    for round_, program, last in rounds(programs, RUNS, loads, warnings):
        results[program["name"]].append(measure(program, files))
        if last:
            print("round %d of %d done (load average %.2f)"
                  % (round_ + 1, RUNS, os.getloadavg()[0]), file=sys.stderr, flush=True)
    report(results, loads, warnings)


if __name__ == "__main__":
    main()
