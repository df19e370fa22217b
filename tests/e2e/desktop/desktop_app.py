"""The web app as the desktop-integration tests need it: a page that listens for "lrk:capture",
watches the colour scheme, sends the "lrk:theme" payloads that the test queues, and reports
everything to /report."""
import json
import threading

from larkfold_harness import Answer, wait_until

PAGE = """<!doctype html><meta charset="utf-8"><title>app</title>
<body style="margin:0">
<script>
"use strict";
var bridge = window.__LRK_BRIDGE__;
function report(fields) {
  return fetch("/report?" + new URLSearchParams(fields), {cache: "no-store"});
}
var scheme = matchMedia("(prefers-color-scheme: dark)");
scheme.addEventListener("change", function () {
  report({why: "scheme", dark: String(scheme.matches)});
});
var captures = 0;
bridge.event.listen("lrk:capture", function (event) {
  captures += 1;
  report({why: "capture", n: String(captures), payload: JSON.stringify(event.payload)});
}).then(function () {
  report({why: "ready", dark: String(scheme.matches)});
}, function (error) {
  report({why: "listen-failed", error: String(error)});
});
// Each queued payload goes out either as a value (through event.emit, as the web app sends it)
// or as its exact JSON text (to send what JSON.stringify never writes).
function poll() {
  fetch("/next", {cache: "no-store"}).then(function (response) {
    return response.status === 200 ? response.json() : null;
  }).then(function (next) {
    if (next && next.ping) {
      // A call through larkfold and back; its report says how many captures came before it.
      bridge.invoke("event.emit", {event: "test:ping", payload: "null"}).then(function () {
        report({why: "pong", n: String(next.n), captures: String(captures)});
      }, function (error) { report({why: "send-failed", error: String(error)}); });
    } else if (next) {
      var sent = next.raw
          ? bridge.invoke("event.emit", {event: "lrk:theme", payload: next.text})
          : bridge.event.emit("lrk:theme", JSON.parse(next.text));
      sent.then(function () { report({why: "sent", n: String(next.n)}); },
                function (error) { report({why: "send-failed", error: String(error)}); });
    }
    setTimeout(poll, 100);
  }, function () { setTimeout(poll, 100); });
}
poll();
</script>"""


class DesktopApp:
    """The origin of the web app with the page above at /lrk."""

    def __init__(self, session):
        self._queue, self._lock, self._sent = [], threading.Lock(), 0
        self.origin = session.origin(routes={
            "/manifest.webmanifest": Answer(200, "{}", "application/manifest+json"),
            "/lrk": Answer(200, PAGE),
            "/next": self._next,
        })

    def _next(self, request):
        with self._lock:
            if not self._queue:
                return Answer(204, "", "text/plain")
            item = self._queue.pop(0)
        return Answer(200, json.dumps(item), "application/json")

    def reports(self, why=None):
        return [r for r in self.origin.reports() if why is None or r.get("why") == why]

    def wait_ready(self, timeout=20):
        wait_until(lambda: self.reports("ready"), timeout, what="the page to listen")
        failed = self.reports("listen-failed")
        if failed:
            raise AssertionError("listen failed: %s" % failed)
        return self.reports("ready")[0]

    def send_theme(self, text, raw=False):
        """Queues one lrk:theme payload and waits until the page has sent it."""
        with self._lock:
            self._sent += 1
            n = self._sent
            self._queue.append({"n": n, "text": text, "raw": raw})
        wait_until(lambda: [r for r in self.reports("sent") if r["n"] == str(n)]
                   or self.reports("send-failed"), 10, what="the page to send the payload")
        self.assert_no_send_failure()

    def round_trip(self):
        """Has the page make a call through larkfold's main loop and back; returns how many
        captures the page had received when the answer came. An event that larkfold sent before
        it answered has reached the page by then."""
        with self._lock:
            self._sent += 1
            n = self._sent
            self._queue.append({"n": n, "ping": True})
        pong = wait_until(lambda: [r for r in self.reports("pong") if r["n"] == str(n)]
                          or self.reports("send-failed"), 10, what="the page's round trip")
        self.assert_no_send_failure()
        return int(pong[0]["captures"])

    def assert_no_send_failure(self):
        failed = self.reports("send-failed")
        if failed:
            raise AssertionError("emit failed: %s" % failed)

    def captures(self):
        return self.reports("capture")

    def expect_capture(self, test, session, count):
        """After one press of the capture shortcut: the page has received capture number `count`
        and no other, with a null payload."""
        wait_until(lambda: len(self.captures()) >= count, 10, what="capture %d" % count)
        # What the press caused reached larkfold before a call made now; an event it caused
        # would reach the page before the page's own round trip ends.
        session.main_loop_barrier()
        test.assertEqual(self.round_trip(), count, "one capture per press")
        captures = self.captures()
        test.assertEqual([c["n"] for c in captures], [str(n) for n in range(1, count + 1)])
        test.assertEqual(captures[-1]["payload"], "null")

