"""Start-up over a network with a real round-trip time: larkfold beside the bare WebKitGTK window
and Chromium in app mode, as bench/startup measures them on loopback, but with the web app's
origin and its name server on the far side of a delay link (network.py, delay_link.c) with 0,
50 and 150 ms round-trip time, over TLS, served once over HTTP/1.1 and once over HTTP/2.

Every program shows the splash page (larkfold's own; the others a copy from a local file), which
probes the web app's manifest and then replaces itself with the entry page, an app page with a
stylesheet, a deferred script and a font (preloaded, shown with font-display: block). The
script reports the first frame once the font is in and two animation frames have passed.
Figures, each the median of the rounds with its interquartile range [p25-p75]:

  first request     exec until the manifest request reaches the origin
  first frame       exec until the entry page sends its first-frame report (its arrival at the
                    origin less the one-way delay)
  lookup to frame   the first lookup of the app's name until that report: both reach the far
                    side after the same one-way delay, so this is what the network and the
                    program's work between them cost, without the program's own start
  round trips       the round trips in that span, counted from the origin's and the name
                    server's logs: every event the far side saw (a name lookup, a connection's
                    SYN, a finished TLS handshake, a request) in order, a new round trip where an
                    event comes more than 0.6 round-trip times after the first of the current one

The programs run in rounds as in bench/startup (a fresh X session, home folder and profile each
time; an order that turns by one place every round; each once the machine is back at its
starting load); the load average is printed before every round. Run inside
tests/harness/sandbox.sh as root, with the system Python (python3-h2):

  LRK_SANDBOX_HOSTS=larkfold.app tests/harness/sandbox.sh /usr/bin/python3 \\
      bench/network/bench_network.py build-test/bin/larkfold build-test/bin/bare_window \\
      build-test/bin/delay_link build-test/src/app/splash/index.html

LRK_BENCH_RUNS sets the rounds (default 4), LRK_BENCH_RTTS the round-trip times in ms (default
"0 50 150"), LRK_BENCH_PROTOCOLS "h1 h2" (default both), LRK_BENCH_CHROMIUM the Chromium command
(default "chromium"; empty leaves it out), LRK_BENCH_FONT the font file the entry page uses; LRK_BENCH_TRACE=1 prints every run's log of
the far side (lookups, connections, handshakes, requests) on standard error.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))
from bench_startup import (  # noqa: E402
    BARE_SANDBOX, CHROMIUM_APP, LARKFOLD, NO_GPU_DRAWING, Run, chromium_argv, figure, median,
    rounds, splash_copy)
from larkfold_harness import Answer, wait_until  # noqa: E402
import network  # noqa: E402

RUNS = int(os.environ.get("LRK_BENCH_RUNS", "4"))
RTTS = [int(v) for v in os.environ.get("LRK_BENCH_RTTS", "0 50 150").split()]
PROTOCOLS = os.environ.get("LRK_BENCH_PROTOCOLS", "h1 h2").split()
CHROMIUM = os.environ.get("LRK_BENCH_CHROMIUM", "chromium")
FONT = os.environ.get("LRK_BENCH_FONT",
                      "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
TRACE = os.environ.get("LRK_BENCH_TRACE") == "1"
APP_HOST = "larkfold.app"
WAVE = 0.6  # a gap of this many round-trip times starts a new round trip

ENTRY = """<!doctype html><html><head><meta charset="utf-8"><title>app</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="preload" href="/font.otf" as="font" type="font/otf" crossorigin>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head><body><main><h1>larkfold</h1><p>The web app's entry page: a stylesheet, a script and a
font, as an app's first page has.</p><ul id="list"></ul></main></body></html>"""

STYLE = """@font-face { font-family: "App"; src: url("/font.otf") format("opentype");
  font-display: block; }
html, body { margin: 0; background: #0f0f10; color: #d4d4d8; }
body { font: 16px "App", sans-serif; }
main { max-width: 48rem; margin: 2rem auto; }
""" + "".join(".panel-%d { padding: %dpx; border: 1px solid #27272a; margin: %dpx 0; "
              "border-radius: %dpx; }\n" % (i, i % 9, i % 5, i % 7) for i in range(200))

SCRIPT = "".join("function step%d(items) { return items.map(function (x) { return x * %d + %d; })"
                 ".filter(function (x) { return x %% %d !== 0; }); }\n"
                 % (i, i + 1, i, (i % 7) + 2) for i in range(600)) + """
(function () {
  var list = document.getElementById("list");
  for (var i = 0; i < 20; i++) {
    var item = document.createElement("li");
    item.className = "panel-" + i;
    item.textContent = "item " + step7([i]).join(",");
    list.appendChild(item);
  }
  document.fonts.load('16px "App"').then(function () {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { fetch("/frame", {cache: "no-store"}); });
    });
  });
})();
"""


def routes():
    with open(FONT, "rb") as f:
        font = f.read()
    return {"/manifest.webmanifest": Answer(200, "{}", "application/manifest+json"),
            "/lrk": Answer(200, ENTRY),
            "/app.css": Answer(200, STYLE, "text/css"),
            "/app.js": Answer(200, SCRIPT, "text/javascript"),
            "/font.otf": Answer(200, font, "font/otf"),
            "/frame": Answer(204, "")}


def round_trips(events, rtt_s):
    """The round trips in `events` (arrival times at the far side, in any order)."""
    count, start = 0, None
    for at in sorted(events):
        if start is None or at - start > WAVE * rtt_s:
            count, start = count + 1, at
    return count


def trace(name, protocol, rtt_ms, started, first, names, web):
    """Prints what the far side saw in one run, in ms from the first lookup, to stderr."""
    lines = [(at, "-", "lookup %s" % n) for at, n, t in names.questions if at >= started]
    lines += web.log
    print("-- %s, %s, %d ms (exec at %.0f ms)" % (name, protocol, rtt_ms, (started - first) * 1000),
          file=sys.stderr)
    for at, connection, event in sorted(lines, key=lambda line: line[0]):
        print("%7.0f  %s  %s" % ((at - first) * 1000, connection, event), file=sys.stderr)


def measure(program, files, link, far, names, protocol):
    rtt_s = link.rtt_ms / 1000

    def serve(session):
        with far.enter():
            return session.origin(host=network.FAR, routes=routes(), http2=protocol == "h2")

    with Run(lambda s: program["argv"](s, files), program["env"], serve) as run:
        web, started = run.web, run.started
        wait_until(lambda: web.requests_to("/manifest.webmanifest"), 60, interval=0.002,
                   what="the manifest request")
        frame = wait_until(lambda: web.requests_to("/frame"), 60, interval=0.002,
                           what="the first frame")[0]
        lookups = names.asked(started)
        probe = web.requests_to("/manifest.webmanifest")[0]
        first = lookups[0] if lookups else None
        events = list(lookups)
        for at, _, event in web.log:
            events.append(at)
            if event == "connected":
                events.append(at - rtt_s)  # its SYN came one round trip before
        span = [at for at in events if first is not None and first <= at < frame.at]
        if TRACE and first is not None:
            trace(program["name"], protocol, link.rtt_ms, started, first, names, web)
        result = {
            "request": (probe.at - started) * 1000,
            "frame": (frame.at - rtt_s / 2 - started) * 1000,
            "lookup": (frame.at - first) * 1000 if first is not None else None,
            "trips": round_trips(span, rtt_s) if rtt_s and span else None,
            "connections": len([e for e in web.log if e[2] == "connected"]),
        }
    return result


PROGRAMS = [
    {"name": LARKFOLD, "env": {}, "argv": lambda s, files: [files["larkfold"]]},
    {"name": BARE_SANDBOX, "env": NO_GPU_DRAWING,
     "argv": lambda s, files: [files["bare"], "--sandbox", files["page"]]},
    {"name": CHROMIUM_APP, "env": {}, "argv": chromium_argv},
]

# Each aim at the longest round-trip time: (what, figure, at most), larkfold / Chromium.
AIMS = [("first frame", "frame", 0.70), ("lookup to frame", "lookup", 0.90)]


def ratio(results, a, b, key):
    x = median(r[key] for r in results.get(a, []))
    y = median(r[key] for r in results.get(b, []))
    return x / y if x and y else None


def shown(value):
    return "%.2f" % value if value is not None else "-"


def report(results, loads):
    """Prints the figures so far: results[(rtt, protocol)][program] is a list of rounds."""
    print("rounds: %s, alternating; median [interquartile range]"
          % ", ".join("%d ms: %d" % (rtt, len(l)) for rtt, l in loads.items()))
    for rtt, values in loads.items():
        print("load average (1 min) before each round at %d ms: %s"
              % (rtt, " ".join("%.2f" % v for v in values)))
    print("| RTT | protocol | program | first request (ms) | first frame (ms) "
          "| lookup to frame (ms) | round trips | connections |")
    print("|---|---|---|---|---|---|---|---|")
    for (rtt, protocol), by_program in results.items():
        for name, runs in by_program.items():
            print("| %d ms | %s | %s | %s | %s | %s | %s | %s |" % (
                rtt, protocol, name, figure([r["request"] for r in runs]),
                figure([r["frame"] for r in runs]), figure([r["lookup"] for r in runs]),
                figure([r["trips"] for r in runs]), figure([r["connections"] for r in runs])))
    print()
    print("| RTT | protocol | ratio (medians) | first request | first frame | lookup to frame |")
    print("|---|---|---|---|---|---|")
    for (rtt, protocol), by_program in results.items():
        for a, b in [(LARKFOLD, CHROMIUM_APP), (LARKFOLD, BARE_SANDBOX)]:
            if a in by_program and b in by_program:
                print("| %d ms | %s | %s / %s | %s |" % (rtt, protocol, a, b, " | ".join(
                    shown(ratio(by_program, a, b, k)) for k in ("request", "frame", "lookup"))))
    longest = max(rtt for rtt, _ in results)
    print()
    print("| aim at %d ms, larkfold / Chromium | protocol | ratio | at most | |" % longest)
    print("|---|---|---|---|---|")
    for what, key, most in AIMS:
        for (rtt, protocol), by_program in results.items():
            if rtt != longest or CHROMIUM_APP not in by_program:
                continue
            value = ratio(by_program, LARKFOLD, CHROMIUM_APP, key)
            verdict = "-" if value is None else ("met" if value <= most else "missed")
            print("| %s | %s | %s | %.2f | %s |" % (what, protocol, shown(value), most, verdict))
    print(flush=True)


def main():
    larkfold, bare, link_program, splash = (os.path.abspath(p) for p in sys.argv[1:5])
    files = {"larkfold": larkfold, "bare": bare, "page": splash_copy(splash)}
    programs = [p for p in PROGRAMS
                if p["name"] != CHROMIUM_APP or (CHROMIUM and shutil.which(CHROMIUM))]
    runs = [dict(p, protocol=protocol, name="%s|%s" % (p["name"], protocol))
            for protocol in PROTOCOLS for p in programs]
    results, loads = {}, {}
    with network.FarSide() as far, network.use_name_server():
        names = network.NameServer(far, APP_HOST)
        for rtt in RTTS:
            loads[rtt] = []
            with network.DelayLink(link_program, far, rtt) as link:
                for round_, run, last in rounds(runs, RUNS, loads[rtt], set()):
                    name = run["name"].split("|")[0]
                    result = measure(run, files, link, far, names, run["protocol"])
                    results.setdefault((rtt, run["protocol"]), {}).setdefault(name, []).append(
                        result)
                    if last:
                        print("%d ms, round %d of %d done (load average %.2f)"
                              % (rtt, round_ + 1, RUNS, os.getloadavg()[0]),
                              file=sys.stderr, flush=True)
            report(results, loads)
        names.close()


if __name__ == "__main__":
    main()
