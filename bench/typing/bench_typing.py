"""Typing into a rich-text editor: how soon each key reaches the screen, and what it costs.

Every program shows the same page from a local HTTPS origin: a real editor (Quill, from
tests/fixtures/editor, unchanged) holding a short note (3 paragraphs) or a long one (300
paragraphs, about 130 000 characters), with the caret at the end of the middle paragraph.
typing_probe sends LRK_BENCH_KEYS letters and spaces with XTEST, one every LRK_BENCH_PACE_MS
milliseconds, and reports every change to the window's pixels (XDamage). The page reports, for
every key, when its handler ran and when the next animation frame began (its own input-to-frame
time, the floor of what the screen can show). Figures, per program, note and number of busy
loops beside it:

  key to screen p50/p95  from the key's press to the first change of the window's pixels after
                         the page's frame for that key (never earlier than the previous key's)
  page floor p95         from the key's press to the page's frame for it
  backlog                from the last key's press to the screen showing it (the last key's
                         key-to-screen time: what a program that fell behind still owes)
  still                  from the last key's press to the window's last change, once it has
                         not changed for a second (WebKitGTK's overlay scrollbar fades out for
                         about half a second after a scroll, redrawing the window every frame)
  CPU per key            CPU time of the program's whole process tree over the typing and the
                         backlog, divided by the keys; the X server's own in brackets
  lost                   keys sent that the editor's text does not hold

The caret is transparent and the desktop's caret does not blink, so nothing but typing changes
the window. Each program starts in a fresh X session with a fresh home folder and runs as an
unprivileged user (LRK_BENCH_USER, default "nobody"; empty runs them as the caller), as a
user's desktop does: a program run as root may raise its own scheduling priority. In one start
the program takes the keys three times, beside 0, 2 and 4 busy loops (`yes > /dev/null`, in
an order that turns every round). Programs and notes alternate as bench/startup's rounds do;
figures are medians over the rounds with the interquartile range [p25-p75]. Run inside
tests/harness/sandbox.sh:

  LRK_SANDBOX_HOSTS=larkfold.app tests/harness/sandbox.sh python3 bench/typing/bench_typing.py \
      build-test/bin/larkfold build-test/bin/bare_window build-test/bin/typing_probe \
      build-test/src/app/splash/index.html

LRK_BENCH_RUNS sets the rounds (default 3; one round takes about 8 minutes), LRK_BENCH_KEYS
the keys per block (default 150), LRK_BENCH_PACE_MS their pace (default 70),
LRK_BENCH_LOOPS the numbers of busy loops (default "0,2,4"), LRK_BENCH_CHROMIUM the Chromium
command (default "chromium"; empty leaves it out).
"""
import bisect
import html
import json
import os
import random
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))
from bench_startup import (NO_GPU_DRAWING, Run, chromium_argv, figure, median,  # noqa: E402
                           rounds, tree)
from larkfold_harness import Answer, process_name, wait_until  # noqa: E402

RUNS = int(os.environ.get("LRK_BENCH_RUNS", "3"))
KEYS = int(os.environ.get("LRK_BENCH_KEYS", "150"))
PACE_MS = int(os.environ.get("LRK_BENCH_PACE_MS", "70"))
LOOPS = [int(n) for n in os.environ.get("LRK_BENCH_LOOPS", "0,2,4").split(",")]
CHROMIUM = os.environ.get("LRK_BENCH_CHROMIUM", "chromium")
USER = os.environ.get("LRK_BENCH_USER", "nobody") or None
QUIET = 1.0  # seconds without a change to the window that end a block
WIDTH, HEIGHT = 1180, 780  # every window is given the bare window's size
EDITOR = os.path.join(HERE, "..", "..", "tests", "fixtures", "editor")
TICK = os.sysconf("SC_CLK_TCK")

WORDS = ("note plan meeting draft idea list week project review answer question change "
         "design budget team release detail summary reason result later today tomorrow "
         "customer report garden river window letter market number system paper").split()
TYPED = "the quick brown fox jumps over the lazy dog, then naps. "


def note(paragraphs, seed=7):
    """`paragraphs` paragraphs of about 430 characters of plain words each."""
    rng = random.Random(seed)
    out = []
    for _ in range(paragraphs):
        words, size = [], 0
        while size < 430:
            words.append(rng.choice(WORDS))
            size += len(words[-1]) + 1
        out.append("<p>%s.</p>" % html.escape(" ".join(words).capitalize()))
    return "".join(out)


NOTES = {"short": note(3), "long": note(300)}

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>note</title>
<link rel="stylesheet" href="/quill.snow.css">
<style>
html, body { margin: 0; height: 100%%; }
#editor { height: calc(100%% - 44px); font-size: 15px; }
.ql-editor { caret-color: transparent; }
</style></head><body><div id="editor">%(note)s</div>
<script src="/quill.js"></script>
<script>
const KEYS = %(keys)d;
const quill = new Quill("#editor", {theme: "snow"});
const now = () => performance.timeOrigin + performance.now();
const seen = [], frames = [];
let framed = 0;
function caret() {
  const lines = quill.getLines();
  const middle = lines[Math.floor(lines.length / 2)];
  quill.setSelection(quill.getIndex(middle) + middle.length() - 1, 0, "api");
}
function report() {
  const block = framed / KEYS - 1;
  const body = JSON.stringify({seen: seen.slice(block * KEYS, framed),
                               frames: frames.slice(block * KEYS, framed),
                               length: quill.getLength()});
  fetch("/done", {method: "POST", body: body, cache: "no-store"});
}
document.addEventListener("keydown", function () {
  const i = seen.length;
  seen.push(now());
  requestAnimationFrame(function () {
    frames[i] = now();
    if (++framed %% KEYS === 0) requestAnimationFrame(function () { requestAnimationFrame(report); });
  });
}, true);
let focused = false;
function whenFocused() {
  if (focused || !document.hasFocus()) return;
  focused = true;
  quill.focus();
  caret();
  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      fetch("/focused?length=" + quill.getLength() + "&size=" + innerWidth + "x" + innerHeight,
            {cache: "no-store"});
    });
  });
}
addEventListener("focus", whenFocused);
setInterval(whenFocused, 100);
fetch("/ready", {cache: "no-store"});
</script></body></html>"""


def editor_routes(note_name):
    def asset(name, kind):
        with open(os.path.join(EDITOR, name), "rb") as f:
            return Answer(200, f.read(), kind)
    page = Answer(200, PAGE % {"note": NOTES[note_name], "keys": KEYS})
    return {"/lrk": page, "/": page, "/quill.js": asset("quill.js", "text/javascript"),
            "/quill.snow.css": asset("quill.snow.css", "text/css"),
            "/ready": Answer(204, ""), "/focused": Answer(204, ""), "/done": Answer(204, "")}


# -- the programs --------------------------------------------------------------------------
LARKFOLD = "larkfold"
LARKFOLD_DEFAULT = "larkfold, WebKit's default rendering"
BARE = "bare window, no compositing"
BARE_DEFAULT = "bare window, WebKit's default rendering"
CHROMIUM_APP = "Chromium --app"

PROGRAMS = [
    {"name": LARKFOLD, "env": {}, "argv": lambda s, files: [files["larkfold"]]},
    # Any value of the variable leaves the choice to WebKit; "0" keeps compositing on.
    {"name": LARKFOLD_DEFAULT, "env": {"WEBKIT_DISABLE_COMPOSITING_MODE": "0"},
     "argv": lambda s, files: [files["larkfold"]]},
    {"name": BARE, "env": NO_GPU_DRAWING,
     "argv": lambda s, files: [files["bare"], "--sandbox", files["page"]]},
    {"name": BARE_DEFAULT, "env": {},
     "argv": lambda s, files: [files["bare"], "--sandbox", files["page"]]},
    {"name": CHROMIUM_APP, "env": {}, "argv": chromium_argv},
]


# -- measuring -----------------------------------------------------------------------------
def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError):
            continue
    return total


class Probe:
    """typing_probe on one window: its "key" and "damage" lines as they arrive."""

    def __init__(self, binary, session, window, text):
        self.keys, self.damage, self.areas = [], [], []
        self.process = subprocess.Popen([binary, window, str(PACE_MS), text], env=session.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(10):
            raise RuntimeError("typing_probe did not start")

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if parts[0] == "ready":
                self.ready.set()
            elif parts[0] == "key":
                self.keys.append(int(parts[2]) / 1e6)
            elif parts[0] == "damage":
                self.damage.append(int(parts[1]) / 1e6)
                self.areas.append(tuple(int(v) for v in parts[2:6]))

    def go(self):
        self.process.stdin.write("go\n")
        self.process.stdin.flush()

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)
        self.reader.join(5)


def busy_loops(count):
    return [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(count)]


def main_window(session):
    """The program's window: the largest visible one with a name."""
    def largest():
        found = []
        for window in session.x("xdotool", "search", "--onlyvisible", "--name", ".",
                                check=False).split():
            try:
                g = session.window_geometry(window)
            except AssertionError:
                continue
            found.append((g["WIDTH"] * g["HEIGHT"], window))
        return max(found)[1] if found else None
    return wait_until(largest, 30, what="the program's window")


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * len(values)))] if values else None


def block(run, probe_binary, window, loops, number, xserver):
    """Types KEYS keys beside `loops` busy loops; the figures of that block."""
    s, web = run.session, run.web
    text = (TYPED * (KEYS // len(TYPED) + 1))[:KEYS]
    probe = Probe(probe_binary, s, window, text)
    loop_processes = busy_loops(loops)
    try:
        pids = tree(run.process.pid)
        cpu_before, x_before = cpu_ticks(pids), cpu_ticks([xserver])
        probe.go()
        done = wait_until(lambda: len(web.requests_to("/done")) > number
                          and web.requests_to("/done")[number], KEYS * PACE_MS / 1000 + 600,
                          interval=0.05, what="the page's report of every key")
        wait_until(lambda: time.time() - max(probe.damage[-1:] + probe.keys[-1:]) >= QUIET,
                   600, interval=0.05, what="the window to stop changing")
        cpu_after, x_after = cpu_ticks(tree(run.process.pid)), cpu_ticks([xserver])
    finally:
        for p in loop_processes:
            p.kill()
            p.wait()
        probe.stop()
    page = json.loads(done.body)
    keys, damage = probe.keys, sorted(probe.damage)
    latencies, floors, shown = [], [], 0.0
    for sent, frame in zip(keys, page["frames"]):
        if frame is None:
            continue
        frame /= 1000
        floors.append((frame - sent) * 1000)
        at = bisect.bisect_left(damage, frame)
        if at < len(damage):
            shown = max(shown, damage[at])
            latencies.append((shown - sent) * 1000)
    complete = keys and len(latencies) == len(keys)
    return {"p50": percentile(latencies, 0.5), "p95": percentile(latencies, 0.95),
            "floor p95": percentile(floors, 0.95),
            "backlog": (shown - keys[-1]) if complete else None,
            "still": (damage[-1] - keys[-1]) if damage and keys else None,
            "cpu": (cpu_after - cpu_before) * 1000 / TICK / KEYS,
            "x cpu": (x_after - x_before) * 1000 / TICK / KEYS,
            "length": page["length"], "keys": len(keys), "shown": len(latencies)}


def measure(program, note_name, files, loop_order):
    """One start of `program` on the note: a block of keys beside each number of busy loops."""
    run_ = Run(lambda s: program["argv"](s, files), program["env"], routes=editor_routes(note_name),
               user=USER, gtk_settings={"gtk-cursor-blink": "false"})
    results = {}
    with run_ as run:
        s, web = run.session, run.web
        web.wait_for_request("/ready", 120)
        window = main_window(s)
        s.x("xdotool", "windowsize", window, str(WIDTH), str(HEIGHT), check=False)
        s.x("xdotool", "windowactivate", "--sync", window, check=False)
        focused = web.wait_for_request("/focused", 60)[0]
        length = int(focused.query["length"])
        xserver = next(p.pid for p in s.processes if process_name(p.pid) == "Xvfb")
        for number, loops in enumerate(loop_order):
            result = block(run, files["probe"], window, loops, number, xserver)
            result["lost"] = length + KEYS - result["length"]
            length = result["length"]
            result["size"] = focused.query["size"]
            results[loops] = result
    render = next((l.strip() for l in run.stderr if l.startswith("[render]")), None)
    return results, render


# -- figures -------------------------------------------------------------------------------
def report(results, renders, loads):
    print("rounds: %d; %d keys a block, one every %d ms; median [interquartile range]"
          % (len(loads), KEYS, PACE_MS))
    print("load average (1 min) before each round: " + " ".join("%.2f" % l for l in loads))
    for line in sorted(renders):
        print("larkfold chose: " + line)
    print("| program | note | busy loops | key to screen p50 (ms) | p95 (ms) | page floor p95 (ms) "
          "| backlog (s) | still (s) | CPU per key (ms) | X server per key (ms) | lost |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for (name, note_name, loops), runs in sorted(results.items(),
                                                 key=lambda kv: (kv[0][1], kv[0][2])):
        print("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            name, note_name, loops, figure([r["p50"] for r in runs]),
            figure([r["p95"] for r in runs]), figure([r["floor p95"] for r in runs]),
            figure([r["backlog"] for r in runs], 2), figure([r["still"] for r in runs], 2),
            figure([r["cpu"] for r in runs], 1),
            figure([r["x cpu"] for r in runs], 1), max(r["lost"] for r in runs)))

    def ratio(a, b, key, note_name, loops):
        x = median(r[key] for r in results.get((a, note_name, loops), []))
        y = median(r[key] for r in results.get((b, note_name, loops), []))
        return "%.2f" % (x / y) if x and y else "-"

    print()
    print("| ratio of medians, long note | busy loops | p95 | CPU per key |")
    print("|---|---|---|---|")
    for a, b in [(LARKFOLD, CHROMIUM_APP), (LARKFOLD, BARE), (LARKFOLD, LARKFOLD_DEFAULT),
                 (BARE, BARE_DEFAULT)]:
        for loops in LOOPS:
            if (a, "long", loops) in results and (b, "long", loops) in results:
                print("| %s / %s | %d | %s | %s |" % (a, b, loops,
                                                     ratio(a, b, "p95", "long", loops),
                                                     ratio(a, b, "cpu", "long", loops)))
    print(flush=True)


def main():
    larkfold, bare, probe, splash = (os.path.abspath(p) for p in sys.argv[1:5])
    with open(splash) as f:
        page = f.read().replace("window.__LRK_APP_URL__ ||", "")
    page_path = "/tmp/lrk-bench-typing-splash.html"
    with open(page_path, "w") as f:
        f.write(page)
    os.chmod(page_path, 0o644)
    files = {"larkfold": larkfold, "bare": bare, "probe": probe, "page": page_path}
    programs = [p for p in PROGRAMS
                if p["name"] != CHROMIUM_APP or (CHROMIUM and shutil.which(CHROMIUM))]
    starts = [(p, n) for n in ("long", "short") for p in programs]
    results, renders, loads = {}, set(), []
    for round_, (program, note_name), last in rounds(starts, RUNS, loads, set()):
        order = LOOPS[round_ % len(LOOPS):] + LOOPS[:round_ % len(LOOPS)]
        blocks, render = measure(program, note_name, files, order)
        if program["name"] == LARKFOLD and render:
            renders.add(render)
        for loops, result in blocks.items():
            results.setdefault((program["name"], note_name, loops), []).append(result)
        print("round %d: %s, %s note: %s" % (
            round_ + 1, program["name"], note_name,
            ", ".join("%d loops p95 %.0f ms backlog %.2f s cpu %.1f ms" % (
                loops, r["p95"] or -1, r["backlog"] or -1, r["cpu"])
                for loops, r in sorted(blocks.items()))), file=sys.stderr, flush=True)
        if last:
            report(results, renders, loads)


if __name__ == "__main__":
    main()
