"""The web app for the window tests: pages that report their loads, their key presses and their
clicks to their origin, and cancel the keys the test names."""
import json

from larkfold_harness import Answer, Session, wait_until

PAGE = """<!doctype html><meta charset="utf-8"><title>%(title)s</title>
<body style="margin:0;height:100vh;background:#222;color:#ddd">
<a id="next" href="/second" style="position:fixed;left:200px;top:200px;width:200px;height:40px;
   display:block;background:#555;color:#fff">next</a>
<a id="download" href="/big" download style="position:fixed;left:200px;top:300px;width:200px;
   height:40px;display:block;background:#555;color:#fff">download</a>
<script>
"use strict";
// Keys written as "ctrl+z", "alt+arrowleft", "f5": the page cancels those in `cancel`.
var cancel = new Set(%(cancel)s);
function report(fields) {
  fields.page = location.pathname;
  return fetch("/report?" + new URLSearchParams(fields), {cache: "no-store"});
}
function combo(e) {
  return (e.ctrlKey ? "ctrl+" : "") + (e.altKey ? "alt+" : "") + (e.shiftKey ? "shift+" : "") +
         e.key.toLowerCase();
}
addEventListener("keydown", function (e) {
  if (["Control", "Alt", "Shift"].indexOf(e.key) >= 0) return;
  var key = combo(e);
  // "u" stops the cancelling: from then on the page leaves every key alone.
  if (key === "u") cancel.clear();
  var cancelled = cancel.has(key);
  if (cancelled) e.preventDefault();
  report({why: "key", key: key, cancelled: String(cancelled)});
});
addEventListener("mousedown", function (e) {
  report({why: "click", x: String(e.clientX), y: String(e.clientY)});
});
report({why: "load", dark: String(matchMedia("(prefers-color-scheme: dark)").matches)});
</script>"""


def page(title="app", cancel=()):
    return Answer(200, PAGE % {"title": title, "cancel": json.dumps(list(cancel))})


class App:
    """The web app's origin: /lrk and /second, each a PAGE cancelling `cancel`."""

    def __init__(self, session, cancel=(), routes=None):
        all_routes = {"/manifest.webmanifest": Answer(200, "{}", "application/json"),
                      "/lrk": page("app", cancel), "/second": page("second", cancel)}
        all_routes.update(routes or {})
        self.origin = session.origin(routes=all_routes)

    def reports(self, why, page=None):
        return [r for r in self.origin.reports()
                if r.get("why") == why and (page is None or r.get("page") == page)]

    def wait_load(self, page="/lrk", count=1, timeout=20):
        return wait_until(lambda: len(self.reports("load", page)) >= count and
                          self.reports("load", page)[-1], timeout, what="a load of " + page)

    def wait_key(self, key, count=1):
        """The page's report of its `count`-th press of `key`."""
        return wait_until(lambda: len([r for r in self.reports("key") if r["key"] == key]) >= count
                          and [r for r in self.reports("key") if r["key"] == key][count - 1],
                          10, what="the page to see " + key)


def focus(s, window):
    s.x("xdotool", "windowactivate", "--sync", window, check=False)
    wait_until(lambda: s.active_window() == window, 5, what="the window to have the focus")


def click_page(s, window, x, y):
    g = s.window_geometry(window)
    s.click(g["X"] + x, g["Y"] + y)


def start(s, cancel=(), routes=None, env=None):
    """Starts larkfold on the app, focuses its window and gives the page the keyboard by a click
    on it: (app, window)."""
    app = App(s, cancel, routes)
    s.start(env=env)
    app.wait_load()
    window = s.window_id()
    focus(s, window)
    click_page(s, window, 600, 400)
    wait_until(lambda: app.reports("click"), 10, what="the page to be clicked")
    return app, window
