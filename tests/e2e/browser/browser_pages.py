"""Pages for the browser-feature tests. Every page reports its load to its origin with
fetch("/report?..."), and runs the script snippets the test queues for it (it asks for them
at /command), reporting each snippet's result."""
import html
import json
import os
import time

from larkfold_harness import Answer, Session, wait_until

DOMAIN = os.environ.get("LRK_WEB_DOMAIN", "larkfold.app")
WEB = "https://" + DOMAIN
# On the allowlist's hosts, but plain http: not one of the product's origins.
PLAIN = "http://app." + DOMAIN + ":8080"

SCRIPT = """<script>
function report(fields) {
  return fetch("/report?" + new URLSearchParams(fields), {cache: "no-store"});
}
// A snippet that leaves the page (a navigation, a link) sets window.afterReport: it runs once
// its result has reached the origin, so leaving cannot cancel the report in flight.
function reported() {
  var next = window.afterReport;
  window.afterReport = null;
  if (next) next();
}
report({event: "load", page: location.pathname, width: String(window.innerWidth)});
(function poll() {
  fetch("/command", {cache: "no-store"}).then(function (r) { return r.text(); }).then(
    function (code) {
      if (code) {
        Promise.resolve().then(function () { return eval(code); }).then(
          function (value) { return report({event: "result", value: String(value)}); },
          function (error) {
            return report({event: "result", value: "error:" + (error && error.name)});
          }).then(reported, reported);
      }
      setTimeout(poll, 150);
    }, function () { setTimeout(poll, 500); });
})();
</script>"""


def page(body="", title="t"):
    return Answer(200, "<!doctype html><meta charset='utf-8'><title>" + html.escape(title) +
                  "</title><body style='margin:0;background:#222;color:#ddd'>" + SCRIPT + body)


class Commands:
    """The queue of snippets a page runs; the route answers one per request."""

    def __init__(self):
        self.queue = []

    def __call__(self, request):
        return Answer(200, self.queue.pop(0) if self.queue else "", "text/plain")


def serve(session, routes, port=443, tls=True):
    routes = dict(routes)
    routes.setdefault("/manifest.webmanifest", Answer(200, "{}"))
    commands = Commands()
    routes["/command"] = commands
    web = session.origin(port=port, routes=routes, tls=tls)
    web.commands = commands
    return web


def loads(web, page_path=None):
    return [r for r in web.reports()
            if r.get("event") == "load" and (page_path is None or r["page"] == page_path)]


def wait_for_load(web, page_path, count=1, timeout=15):
    return wait_until(lambda: len(loads(web, page_path)) >= count and loads(web, page_path)[-1],
                      timeout, what="a load of " + page_path)


def run(web, code, timeout=10):
    """Runs `code` in the page and returns its result (as text)."""
    before = len([r for r in web.reports() if r.get("event") == "result"])
    web.commands.queue.append(code)
    results = wait_until(lambda: [r for r in web.reports() if r.get("event") == "result"][before:],
                         timeout, what="the result of " + code)
    return results[0]["value"]


def attachment(body, name, **kwargs):
    """A download: `body` as an attachment named `name`."""
    return Answer(200, body, "application/octet-stream",
                  headers={"Content-Disposition": 'attachment; filename="%s"' % name}, **kwargs)


def click_link(web, href, download=True):
    """Has the page click a link to `href` (a download link unless download=False)."""
    # The click comes after the result is reported: a link without `download` starts a
    # navigation, which may cancel the page's report still in flight.
    return run(web, "var a = document.createElement('a'); a.href = %r; %s"
                    "document.body.appendChild(a); window.afterReport = function () { a.click(); };"
                    " 'clicked'"
               % (href, "a.download = ''; " if download else ""))


def navigate(web, url):
    """Has the page go to `url` once it has reported that it will."""
    return run(web, "window.afterReport = function () { location.href = %r; }; 'going'" % url)


def start_on(session, routes, env=None):
    """Starts larkfold with the web app serving `routes`; waits for its entry page /lrk."""
    web = serve(session, routes)
    session.start(env=env)
    wait_for_load(web, "/lrk")
    return web


def focus_window(session):
    window = session.window_id()
    session.x("xdotool", "windowactivate", "--sync", window, check=False)
    return window


def dialogs(session):
    return session.dialogs()


def wait_for_dialog(session, timeout=10):
    return session.wait_for_dialog(timeout)


def answer(session, window, *keys):
    session.answer_dialog(window, *keys)


def lines(session, tag):
    return [line for line in session.stderr_lines() if line.startswith(tag)]


def web_processes(session):
    """The web processes of the running larkfold."""
    return session.web_processes()


def sees(pid, path):
    """Whether process `pid` sees `path`: looked up through its own root, so in its own mount
    namespace."""
    return os.path.exists("/proc/%d/root%s" % (pid, path))


def choose_file(session, path):
    """Picks `path` in the open file chooser ("Choose a File") by typing its location."""
    chooser = session.window_id("^Choose a File$", timeout=10)
    session.x("xdotool", "windowactivate", "--sync", chooser, check=False)
    session.key("ctrl+l")
    session.x("xdotool", "type", "--delay", "20", path)
    # The chooser takes a typed location a moment after the last key: until then its Open
    # button is disabled, drawn in grey, and Enter does nothing. The list of matches that the
    # entry opens after a pause in the typing holds the keyboard while it is open; once the typed
    # keys have reached the entry, the whole path matches one file and the list closes.
    session.main_loop_barrier()
    wait_until(lambda: not session.popups("COMBO") and
               session.darkest(chooser, "SouthEast", 90, 45) < 0.4, 30,
               what="the chooser's Open button to be enabled")
    session.key("Return")
