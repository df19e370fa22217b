"""Typing into a rich-text editor: how soon each key reaches the screen, and what it costs.

Every program shows the same page from a local HTTPS origin: a real editor (Quill, from
tests/fixtures/editor, unchanged) holding a short note (3 paragraphs) or a long one (300
paragraphs, about 130 000 characters), with the caret at the end of the middle paragraph.
typing_probe sends LRK_BENCH_KEYS letters and spaces with XTEST, one every LRK_BENCH_PACE_MS
milliseconds, and reports every change to the window's pixels (XDamage). The page reports, for
every key, when its handler ran and when the next animation frame began: its own input-to-frame
time, the floor of what the screen can show. Figures, per program, note and what runs beside:

  key to screen p50/p95  from the key's press to the first change of the window's pixels after
                         the page's frame for that key (never earlier than the previous key's)
  page floor p95         from the key's press to the page's frame for it
  backlog                from the last key's press to the screen showing it (the last key's
                         key-to-screen time: what a program that fell behind still owes)
  still                  from the last key's press to the window's last change, once it has
                         not changed for half a second (WebKit's overlay scrollbar, shown while
                         Quill keeps the caret in view, fades out over a second or more and
                         redraws the window every frame while it does)
  CPU per key            CPU time of the program's whole process tree over the typing and the
                         backlog, divided by the keys; the X server's own in its own column
  lost                   keys sent that the editor's text does not hold

The caret is transparent and the desktop's caret does not blink, so nothing but typing changes
the window. Each program starts in a fresh X session with a fresh home folder and runs as an
unprivileged user (LRK_BENCH_USER, default "nobody"; empty runs them as the caller), as on a
user's desktop: Chromium run as root raises its own scheduling priority. In one start a program
takes the keys three times, beside 0, 2 and 4 busy loops (`yes > /dev/null`; the order turns
every round). Then larkfold, the bare window with WebKit's default rendering (as a WebKitGTK
browser draws here) and Chromium are started at once, each in an X session of its own, and typed
into at the same time on the long note: the programs are each other's load. Programs and notes
alternate as bench/startup's rounds do; figures are medians over the rounds with the
interquartile range [p25-p75]. Run inside tests/harness/sandbox.sh:

  LRK_SANDBOX_HOSTS=larkfold.app tests/harness/sandbox.sh python3 bench/typing/bench_typing.py \
      build-test/bin/larkfold build-test/bin/bare_window build-test/bin/typing_probe \
      build-test/src/app/splash/index.html

LRK_BENCH_RUNS sets the rounds (default 3; a round takes 7 to 8 minutes), LRK_BENCH_KEYS the
keys per block (default 120), LRK_BENCH_PACE_MS their pace (default 70), LRK_BENCH_LOOPS the
numbers of busy loops (default "0,2,4"), LRK_BENCH_TOGETHER=0 leaves out the programs typed
into at once, LRK_BENCH_CHROMIUM is the Chromium command (default "chromium"; empty leaves it
out).
"""
import bisect
import contextlib
import itertools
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
import bench_startup as startup  # noqa: E402
from bench_startup import (BARE_DEFAULT, CHROMIUM_APP, LARKFOLD, LARKFOLD_DEFAULT,  # noqa: E402
                           Run, cpu_ticks, figure, median, rounds, tree)
from larkfold_harness import Answer, process_name, wait_until  # noqa: E402

RUNS = int(os.environ.get("LRK_BENCH_RUNS", "3"))
KEYS = int(os.environ.get("LRK_BENCH_KEYS", "120"))
PACE_MS = int(os.environ.get("LRK_BENCH_PACE_MS", "70"))
LOOPS = [int(n) for n in os.environ.get("LRK_BENCH_LOOPS", "0,2,4").split(",")]
CHROMIUM = os.environ.get("LRK_BENCH_CHROMIUM", "chromium")
USER = os.environ.get("LRK_BENCH_USER", "nobody") or None
TOGETHER_ON = os.environ.get("LRK_BENCH_TOGETHER", "1") == "1"
QUIET = 0.5  # seconds without a change to the window that end a block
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
// Which program this is, when programs share the origin: the origin gave each its own cookie.
const ID = (document.cookie.match(/lrkid=(\w+)/) || [])[1] || "";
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
  fetch("/done?id=" + ID, {method: "POST", body: body, cache: "no-store"});
}
document.addEventListener("keydown", function () {
  const i = seen.length;
  seen.push(now());
  requestAnimationFrame(function () {
    frames[i] = now();
    if (++framed %% KEYS !== 0) return;
    requestAnimationFrame(function () { requestAnimationFrame(report); });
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
      fetch("/focused?id=" + ID + "&length=" + quill.getLength(), {cache: "no-store"});
    });
  });
}
addEventListener("focus", whenFocused);
setInterval(whenFocused, 100);
fetch("/ready?id=" + ID, {cache: "no-store"});
</script></body></html>"""


def editor_routes(note_name):
    def asset(name, kind):
        with open(os.path.join(EDITOR, name), "rb") as f:
            return Answer(200, f.read(), kind)
    text = PAGE % {"note": NOTES[note_name], "keys": KEYS}
    ids = itertools.count(1)

    def page(request):
        return Answer(200, text, headers={"Set-Cookie": "lrkid=%d; Path=/; Secure" % next(ids)})
    return {"/lrk": page, "/": page, "/quill.js": asset("quill.js", "text/javascript"),
            "/quill.snow.css": asset("quill.snow.css", "text/css"),
            "/ready": Answer(204, ""), "/focused": Answer(204, ""), "/done": Answer(204, "")}


# -- the programs --------------------------------------------------------------------------
BARE = "bare window, no compositing"  # bench/startup's bare window with the sandbox on
NAMED = {p["name"]: p for p in startup.PROGRAMS + startup.RENDERING_PROGRAMS}
PROGRAMS = [NAMED[LARKFOLD], NAMED[LARKFOLD_DEFAULT], dict(NAMED[startup.BARE_SANDBOX], name=BARE),
            NAMED[BARE_DEFAULT], NAMED[CHROMIUM_APP]]
# Typed into at the same time, each in an X session of its own: the bare window with WebKit's
# default rendering draws as a WebKitGTK browser does on this machine.
TOGETHER = (LARKFOLD, BARE_DEFAULT, CHROMIUM_APP)


# -- measuring -----------------------------------------------------------------------------
class Probe:
    """typing_probe on one window: its "key" and "damage" lines as they arrive."""

    def __init__(self, binary, session, window, text):
        self.keys, self.damage = [], []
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


def block(editor, loops):
    """Types KEYS keys into `editor` beside `loops` busy loops; the figures of that block."""
    run, number, xserver = editor.run, editor.blocks, editor.xserver
    text = (TYPED * (KEYS // len(TYPED) + 1))[:KEYS]
    probe = Probe(editor.probe, run.session, editor.window, text)
    loop_processes = busy_loops(loops)
    try:
        pids = tree(run.process.pid)
        cpu_before, x_before = cpu_ticks(pids), cpu_ticks([xserver])
        probe.go()
        done = wait_until(lambda: len(editor.requests("/done")) > number
                          and editor.requests("/done")[number], KEYS * PACE_MS / 1000 + 600,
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


def started(program, note_name, files, web=None):
    return Run(lambda s: program["argv"](s, files), program["env"], routes=editor_routes(note_name),
               user=USER, gtk_settings={"gtk-cursor-blink": "false"}, web=web)


class Editor:
    """A started program's editor, focused and ready for keys."""

    def __init__(self, run, files, taken=()):
        """`taken`: the ids of other programs on the same origin."""
        self.run, self.probe = run, files["probe"]
        s, web = run.session, run.web
        ready = wait_until(lambda: [r for r in web.requests_to("/ready")
                                    if r.query["id"] not in taken], 120, what="the editor")
        self.id = ready[0].query["id"]
        self.window = main_window(s)
        s.x("xdotool", "windowsize", self.window, str(WIDTH), str(HEIGHT), check=False)
        s.x("xdotool", "windowactivate", "--sync", self.window, check=False)
        focused = wait_until(lambda: self.requests("/focused"), 60, what="the focused editor")[0]
        self.length = int(focused.query["length"])
        self.xserver = next(p.pid for p in s.processes if process_name(p.pid) == "Xvfb")
        self.blocks = 0

    def requests(self, route):
        return [r for r in self.run.web.requests_to(route) if r.query["id"] == self.id]

    def type(self, loops):
        result = block(self, loops)
        self.blocks += 1
        result["lost"] = self.length + KEYS - result["length"]
        self.length = result["length"]
        return result


def render_line(run):
    return next((l.strip() for l in run.stderr if l.startswith("[render]")), None)


def measure(program, note_name, files, loop_order):
    """One start of `program` on the note: a block of keys beside each number of busy loops."""
    with started(program, note_name, files) as run:
        editor = Editor(run, files)
        results = {loops: editor.type(loops) for loops in loop_order}
    return results, render_line(run)


def measure_together(programs, files):
    """The programs started at once, each in an X session of its own, all typed into at the same
    time (the programs are each other's load): one block each."""
    with contextlib.ExitStack() as stack:
        editors, web = [], None
        for program in programs:
            run = stack.enter_context(started(program, "long", files, web))
            web = run.web
            editors.append(Editor(run, files, taken=[e.id for e in editors]))
        results = [None] * len(editors)

        def type_into(n):
            results[n] = editors[n].type(0)
        threads = [threading.Thread(target=type_into, args=(n,)) for n in range(len(editors))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    if None in results:
        raise RuntimeError("a program's block did not finish")
    return {p["name"]: r for p, r in zip(programs, results)}


# -- figures -------------------------------------------------------------------------------
def loops_label(count):
    return "%d busy loops" % count


def report(results, renders, loads):
    print("rounds: %d; %d keys a block, one every %d ms; median [interquartile range]"
          % (len(loads), KEYS, PACE_MS))
    print("load average (1 min) before each round: " + " ".join("%.2f" % l for l in loads))
    for line in sorted(renders):
        print("larkfold chose: " + line)
    print("| program | note | beside | key to screen p50 (ms) | p95 (ms) | page floor p95 (ms) "
          "| backlog (s) | still (s) | CPU per key (ms) | X server per key (ms) | lost |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for (name, note_name, beside), runs in sorted(results.items(),
                                                  key=lambda kv: (kv[0][1], kv[0][2])):
        print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d |" % (
            name, note_name, beside, figure([r["p50"] for r in runs]),
            figure([r["p95"] for r in runs]), figure([r["floor p95"] for r in runs]),
            figure([r["backlog"] for r in runs], 2), figure([r["still"] for r in runs], 2),
            figure([r["cpu"] for r in runs], 1), figure([r["x cpu"] for r in runs], 1),
            max(r["lost"] for r in runs)))

    def ratio(a, b, key, beside):
        x = median(r[key] for r in results.get((a, "long", beside), []))
        y = median(r[key] for r in results.get((b, "long", beside), []))
        return "%.2f" % (x / y) if x and y else "-"

    print()
    print("| ratio of medians, long note | beside | p95 | backlog | CPU per key |")
    print("|---|---|---|---|---|")
    besides = sorted({beside for (_, _, beside) in results})
    for a, b in [(LARKFOLD, CHROMIUM_APP), (LARKFOLD, BARE), (LARKFOLD, LARKFOLD_DEFAULT),
                 (BARE, BARE_DEFAULT), (LARKFOLD, BARE_DEFAULT)]:
        for beside in besides:
            if (a, "long", beside) in results and (b, "long", beside) in results:
                print("| %s / %s | %s | %s | %s | %s |" % (
                    a, b, beside, ratio(a, b, "p95", beside), ratio(a, b, "backlog", beside),
                    ratio(a, b, "cpu", beside)))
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
    together = [p for p in programs if p["name"] in TOGETHER]
    if TOGETHER_ON and len(together) > 1:
        starts.append(({"name": "together"}, "long"))
    results, renders, loads = {}, set(), []
    for round_, (program, note_name), last in rounds(starts, RUNS, loads, set()):
        if program["name"] == "together":
            beside = "%d others typing" % (len(together) - 1)
            blocks = {(name, beside): r for name, r in measure_together(together, files).items()}
        else:
            order = LOOPS[round_ % len(LOOPS):] + LOOPS[:round_ % len(LOOPS)]
            measured, render = measure(program, note_name, files, order)
            if program["name"] == LARKFOLD and render:
                renders.add(render)
            blocks = {(program["name"], loops_label(n)): r for n, r in measured.items()}
        for (name, beside), result in blocks.items():
            results.setdefault((name, note_name, beside), []).append(result)
        print("round %d, %s note: %s" % (
            round_ + 1, note_name, "; ".join(
                "%s, %s: p95 %.0f ms, backlog %.2f s, CPU %.1f ms a key" % (
                    name, beside, r["p95"] or -1, r["backlog"] or -1, r["cpu"])
                for (name, beside), r in blocks.items())), file=sys.stderr, flush=True)
        if last:
            report(results, renders, loads)


if __name__ == "__main__":
    main()
