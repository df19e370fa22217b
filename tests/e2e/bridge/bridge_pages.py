"""Pages that exercise the page bridge and report each outcome with fetch("/report?...")."""

# Reports one outcome: name, "ok" or "err", and the value (JSON) or the rejection text.
REPORTER = """
function send(name, status, value) {
  return fetch("/report?" + new URLSearchParams({name: name, status: status, value: value,
                                                 host: location.host}));
}
function outcome(name, promise) {
  return promise.then(function (v) { return send(name, "ok", JSON.stringify(v)); },
                      function (e) { return send(name, "err", String(e)); });
}
var B = window.__LRK_BRIDGE__;
"""

# Calls granted and refused operations once the page has loaded.
BATTERY = """<!doctype html><meta charset="utf-8"><title>battery</title><body>battery
<script>""" + REPORTER + """
if (!B) { send("bridge", "err", "no bridge"); } else {
  outcome("is_fullscreen", B.window.isFullscreen());
  outcome("get_current", B.deepLink.getCurrent());
  outcome("dialog", B.invoke("dialog.message", {message: "hello"}));
  outcome("window_state", B.invoke("window_state.save", {}));
  outcome("updater", B.invoke("updater.check", {}));
  outcome("shortcut", B.invoke("global_shortcut.register", {shortcut: "Ctrl+Q"}));
  outcome("open_path", B.invoke("opener.open_path", {path: "/etc/passwd"}));
  outcome("register_scheme", B.invoke("deep_link.register", {scheme: "evil"}));
  outcome("unknown", B.invoke("no.such.operation", {}));
  outcome("web_auth", B.invoke("start_web_auth", {url: "https://example.com/"}));
  outcome("open_https", B.opener.openUrl("https://example.com/from-page?x=1"));
  outcome("open_http", B.opener.openUrl("http://example.com/plain"));
  outcome("open_mailto", B.opener.openUrl("mailto:someone@example.com"));
  outcome("open_tel", B.opener.openUrl("tel:+15551234"));
  outcome("open_file", B.opener.openUrl("file:///etc/passwd"));
  outcome("open_custom", B.opener.openUrl("larkfold://x"));
  outcome("open_tel_with", B.opener.openUrl("tel:+15551234", "firefox"));
  outcome("missing_key", B.invoke("opener.open_url", {}));
  outcome("wrong_type", B.invoke("opener.open_url", {url: 5}));
  outcome("bad_event_name", B.event.emit("not allowed!", 1));
}
</script>"""

# A product page that holds the battery in iframes of other hosts.
def frames(*urls):
    return ("<!doctype html><meta charset='utf-8'><title>frames</title><body>" +
            "".join('<iframe src="%s"></iframe>' % u for u in urls))

FRAME_PROBE = """<!doctype html><meta charset="utf-8"><body>frame<script>""" + REPORTER + """
if (!B) send("frame", "err", "no bridge");
else outcome("frame", B.window.isFullscreen());
</script>"""

# Events: listen, emit to itself, stop listening, and hear larkfold's own events.
EVENTS = """<!doctype html><meta charset="utf-8"><title>events</title><body>events
<script>""" + REPORTER + """
var heard = 0;
B.event.listen("lrk:capture", function (e) {
  send("capture", "ok", JSON.stringify(e.payload));
});
B.event.listen("test:echo", function (e) {
  heard += 1;
  send("echo", "ok", JSON.stringify(e.payload));
}).then(function (stop) {
  return B.event.listen("test:echo", function (e) {
    send("echo_second", "ok", JSON.stringify(e.payload));
  }).then(function () {
    return B.event.emit("test:echo", {n: 1, text: "caf\\u00e9 \\"quoted\\" <\\/script>"});
  }).then(function () {
    return new Promise(function (r) { setTimeout(r, 500); });
  }).then(function () {
    return stop();
  }).then(function () {
    return B.event.emit("test:echo", {n: 2});
  }).then(function () {
    return B.event.emitTo("main", "test:echo", {n: 3});
  }).then(function () {
    return B.event.emitTo("elsewhere", "test:echo", {n: 4});
  }).then(function () {
    return new Promise(function (r) { setTimeout(r, 500); });
  }).then(function () {
    send("first_listener_heard", "ok", String(heard));
    // larkfold's theme handler listens for lrk:theme and sees the text exactly as sent.
    return B.invoke("event.emit", {event: "lrk:theme", payload: '{"theme":"dark","theme":"light"}'});
  }).then(function () {
    send("ready", "ok", "true");
  });
});
</script>"""

# Deep links: subscribes at once (early) and reports every new-URL event.
DEEP_LINKS = """<!doctype html><meta charset="utf-8"><title>deep links</title><body>deep links
<script>""" + REPORTER + """
B.deepLink.onOpenUrl(function (urls) {
  send("new_url", "ok", JSON.stringify(urls));
}).then(function () { send("subscribed", "ok", "true"); });
window.__current = function (name) { outcome(name, B.deepLink.getCurrent()); };
</script>"""

# A page that only reads the current links, at load and on request.
LATE = """<!doctype html><meta charset="utf-8"><title>late</title><body>late
<script>""" + REPORTER + """
outcome("late_current", B.deepLink.getCurrent());
B.deepLink.onOpenUrl(function (urls) { send("late_new_url", "ok", JSON.stringify(urls)); });
</script>"""

# Requests that no page side of larkfold sends: a name that is not UTF-8, bodies built from a
# Blob or a file (larkfold never reads a request's body: the arguments travel in the query), JSON
# nested 100,000 levels. Each reports the answer's text (or the failure); "alive" then checks
# that an ordinary call still gets its answer.
HOSTILE = """<!doctype html><meta charset="utf-8"><body>hostile<script>""" + REPORTER + """
var ENDPOINT = "lrk-ipc://bridge/";
function raw(name, path, init) {
  return fetch(ENDPOINT + path, Object.assign({method: "POST"}, init)).then(
      function (r) { return r.text(); }).then(
      function (t) { return send(name, "ok", t); },
      function (e) { return send(name, "err", String(e)); });
}
function deep(levels) { return "[".repeat(levels) + "]".repeat(levels); }
function form() {
  var data = new FormData();
  data.append("f", new File(["{}"], "args.json", {type: "application/json"}));
  return data;
}
raw("bad_name", "%FF", {body: "{}"})
  .then(function () { return raw("blob", "window.is_fullscreen", {body: new Blob(["{}"])}); })
  .then(function () {
    return raw("blob_typed", "window.is_fullscreen",
               {body: new Blob(["{}"]), headers: {"Content-Type": "text/plain;charset=UTF-8"}});
  })
  .then(function () { return raw("file_form", "window.is_fullscreen", {body: form()}); })
  .then(function () {
    return raw("deep_args",
               "window.is_fullscreen?" + encodeURIComponent('{"a":' + deep(100000) + '}'), {});
  })
  .then(function () {
    return outcome("deep_payload",
                   B.invoke("event.emit", {event: "test:deep", payload: deep(100000)}));
  })
  .then(function () { return outcome("alive", B.window.isFullscreen()); });
</script>"""

# A product page holding a sandboxed frame that sends ten bridge calls of 64 MiB each at once and
# tells the page how each ended; the page then makes an ordinary call.
FLOOD_FRAME = """<script>
var big = "a".repeat(64 * 1024 * 1024);
var calls = [];
for (var i = 0; i < 10; i++) {
  calls.push(fetch("lrk-ipc://bridge/window.is_fullscreen?" + i + big, {method: "POST"}).then(
      function () { return "answered"; }, function () { return "blocked"; }));
}
Promise.all(calls).then(function (ends) { parent.postMessage(JSON.stringify(ends), "*"); });
</script>"""

FLOOD = ("""<!doctype html><meta charset="utf-8"><title>flood</title><body>flood
<script>""" + REPORTER + """
window.addEventListener("message", function (event) {
  send("flood", "ok", event.data).then(function () {
    outcome("after_flood", B.window.isFullscreen());
  });
});
</script><iframe sandbox="allow-scripts" srcdoc='""" +
         FLOOD_FRAME.replace("&", "&amp;").replace("'", "&#39;") + "'></iframe>")
