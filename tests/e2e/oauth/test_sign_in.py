"""Browser sign-in in the real window: start_web_auth opens the authorization URL in the
desktop's default browser (a test browser that plays the provider), waits under a modal sheet,
and answers the page with the callback URL, with null when the user cancels, or with an error."""
import json
import os
import sys
import unittest

from larkfold_harness import LARKFOLD, Answer, Session, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SIGNIN = os.environ.get("LRK_SIGNIN_HOST", "larkfold.supabase.co")
AUTHORIZE = "https://%s/auth/v1/authorize" % SIGNIN
SHEET = "^Sign in$"

# The page runs each call the test queues (GET /command answers those after a given id) and
# reports every outcome, and every deep link it hears, with fetch("/report?...").
PAGE = """<!doctype html><meta charset="utf-8"><title>sign in</title><body>sign in
<textarea id="paste" style="position: fixed; left: 100px; top: 100px; width: 600px;
  height: 100px"></textarea>
<script>
function send(name, status, value, heard) {
  return fetch("/report?" + new URLSearchParams(
      {name: name, status: status, value: value, links: String(heard || 0)}));
}
var B = window.__LRK_BRIDGE__, seen = 0, links = 0;
function poll() {
  fetch("/command?after=" + seen).then(function (r) { return r.json(); }).then(function (calls) {
    calls.forEach(function (c) {
      seen = Math.max(seen, c.id);
      B.invoke("start_web_auth", c.args).then(
        function (v) { send("call" + c.id, "ok", JSON.stringify(v), links); },
        function (e) { send("call" + c.id, "err", String(e), links); });
    });
  }).catch(function () {}).then(function () { setTimeout(poll, 100); });
}
var pasted = document.getElementById("paste");
pasted.addEventListener("input", function () { send("pasted", "ok", pasted.value); });
B.deepLink.onOpenUrl(function (urls) {
  links += 1;
  send("deep_link", "ok", JSON.stringify(urls));
}).then(function () { send("ready", "ok", "true"); poll(); });
</script>"""


def authorize_url(*pairs):
    return AUTHORIZE + "?" + "&".join(pairs)


VALID = authorize_url("provider=github", "redirect_to=larkfold%3A%2F%2Fauth-callback",
                      "code_challenge=Zm9v-YmFy_", "code_challenge_method=s256")


class Page:
    """The product page and the calls the test makes through it."""

    def __init__(self, session):
        self.calls = []
        routes = {"/manifest.webmanifest": Answer(200, "{}", "application/json"),
                  "/lrk": Answer(200, PAGE), "/command": self._commands}
        self.origin = session.origin(routes=routes)

    def _commands(self, request):
        after = int(request.query.get("after", "0"))
        return Answer(200, json.dumps([c for c in self.calls if c["id"] > after]),
                      "application/json")

    def call(self, args):
        """Queues one start_web_auth call; returns its id."""
        self.calls.append({"id": len(self.calls) + 1, "args": args})
        return len(self.calls)

    def reports(self, name):
        return [(r["status"], r["value"]) for r in self.origin.reports() if r["name"] == name]

    def outcome(self, call, timeout=15):
        return wait_until(lambda: self.reports("call%d" % call) and
                          self.reports("call%d" % call)[0], timeout,
                          what="the outcome of call %d" % call)

    def links_heard_before(self, call):
        """How many deep-link events the page had heard when the answer to `call` came."""
        self.outcome(call)
        return int([r for r in self.origin.reports() if r["name"] == "call%d" % call][0]["links"])

    def deep_links(self):
        return [json.loads(v) for _, v in self.reports("deep_link")]


class Browser:
    """The provider browser, installed as the desktop's default http and https handler."""

    def __init__(self, session):
        self.dir = session.dir
        session.install_handler("provider-browser", [sys.executable,
                                                     os.path.join(HERE, "provider_browser.py"),
                                                     self.dir, LARKFOLD], ["http", "https"])
        self.hold()

    def hold(self):
        self._mode("hold")

    def answer(self, code):
        self._mode("answer " + code)

    def _mode(self, text):
        with open(os.path.join(self.dir, "browser-mode"), "w") as f:
            f.write(text)

    def _lines(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def opened(self):
        return self._lines("browser-opened.txt")

    def callbacks(self):
        return self._lines("browser-callbacks.txt")


def sheets(session):
    return session.x("xdotool", "search", "--onlyvisible", "--name", SHEET, check=False).split()


def window_state(session, window):
    return session.window_geometry(window), session.is_viewable(window)


class SignIn(unittest.TestCase):
    def test_sign_in_through_the_browser(self):
        with Session("oauth-sign-in") as s:
            browser = Browser(s)
            page = Page(s)
            s.start()
            main = s.window_id()
            wait_until(lambda: page.reports("ready"), 15, what="the page to subscribe")

            # With no sign-in waiting, a callback URL is an ordinary deep link.
            early = "larkfold://auth-callback?code=early"
            self.assertEqual(s.launch([early]).wait(10), 0)
            wait_until(lambda: page.deep_links(), 10, what="the deep-link event")
            self.assertEqual(page.deep_links(), [[early]])

            # Refused URLs and bad arguments reject at once; no browser, no sheet.
            refused = {
                page.call({"url": authorize_url("redirect_to=https%3A%2F%2Fevil.example")}):
                    ("err", "refused an unexpected sign-in url"),
                page.call({"url": "https://evil.example/auth/v1/authorize"
                                  "?redirect_to=larkfold://auth-callback"}):
                    ("err", "refused an unexpected sign-in url"),
                page.call({"url": authorize_url("redirect_to=https%3A%2F%2Fevil.example",
                                                "redirect_to=larkfold%3A%2F%2Fauth-callback")}):
                    ("err", "refused an unexpected sign-in url"),
                page.call({"url": VALID.replace("https://", "https://user:pw@")}):
                    ("err", "refused an unexpected sign-in url"),
                page.call({"url": VALID.replace(SIGNIN, SIGNIN + ":8443")}):
                    ("err", "refused an unexpected sign-in url"),
                page.call({"url": "not a url"}): ("err", "invalid sign-in url"),
                page.call({}): ("err", "command start_web_auth missing required key url"),
                page.call({"url": 7}): ("err", "invalid args `url` for command `start_web_auth`: "
                                               "invalid type: integer `7`, expected a string"),
            }
            for call, expected in refused.items():
                self.assertEqual(page.outcome(call), expected, call)
            # A refusal is answered after its decision: no browser can still be on its way (and
            # the next calls' browsers are the only ones, below).
            self.assertEqual(browser.opened(), [], "no browser starts for a refused URL")
            self.assertEqual(sheets(s), [], "no sheet for a refused URL")

            # Cancel: Escape, closing the sheet, a click on Cancel, and Return (Cancel has the
            # focus). Each resolves null and leaves the window as it was.
            def click_cancel(sheet):
                box = s.window_geometry(sheet)  # Cancel is the last button, bottom right
                s.x("xdotool", "mousemove", "--window", sheet, str(box["WIDTH"] - 60),
                    str(box["HEIGHT"] - 34), "click", "1")

            cancels = (lambda _: s.key("Escape"), lambda _: s.key("alt+F4"), click_cancel,
                       lambda _: s.key("Return"))
            for n, cancel in enumerate(cancels, start=1):
                before = window_state(s, main)
                call = page.call({"url": VALID})
                wait_until(lambda: len(browser.opened()) == n, 10, what="the browser to open")
                sheet = s.window_id(SHEET)
                wait_until(lambda: s.active_window() == sheet, 10, what="the sheet to take focus")
                cancel(sheet)
                self.assertEqual(page.outcome(call), ("ok", "null"), n)
                wait_until(lambda: not sheets(s), 10, what="the sheet to close")
                self.assertEqual(window_state(s, main), before, n)
            self.assertEqual(browser.opened(), [VALID] * 4, "the browser gets the URL as checked")

            # Copy link (Shift+Tab reaches it from Cancel) puts the whole authorization URL on
            # the clipboard: pasted into the page, it arrives whole.
            call = page.call({"url": VALID})
            wait_until(lambda: len(browser.opened()) == 5, 10, what="the browser to open")
            sheet = s.window_id(SHEET)
            wait_until(lambda: s.active_window() == sheet, 10, what="the sheet to take focus")
            s.key("shift+Tab")
            # The key's release ends the button's activation (it copies then), and the sheet
            # handles Escape only after it.
            s.key("Return")
            s.key("Escape")
            self.assertEqual(page.outcome(call), ("ok", "null"))
            wait_until(lambda: not sheets(s), 10, what="the sheet to close")
            s.x("xdotool", "mousemove", "--window", main, "300", "150", "click", "1")
            s.key("ctrl+v")
            wait_until(lambda: page.reports("pasted"), 10, what="the paste")
            self.assertEqual(page.reports("pasted")[-1], ("ok", VALID))

            # A second call while one waits ends the first with null; the callback answers the
            # second and is not also a deep link.
            first = page.call({"url": VALID})
            wait_until(lambda: len(browser.opened()) == 6, 10, what="the first browser")
            s.window_id(SHEET)
            second = page.call({"url": VALID + "&state=se%2Bc~ond"})
            self.assertEqual(page.outcome(first), ("ok", "null"))
            wait_until(lambda: len(browser.opened()) == 7, 10, what="the second browser")
            wait_until(lambda: len(sheets(s)) == 1, 10, what="the second sheet")
            s.main_loop_barrier()
            self.assertEqual(len(sheets(s)), 1, "one sheet, the second call's")

            ignored = "[oauth] ignored a sign-in callback that does not match the waiting sign-in"

            def ignored_then_ended(call, forged, callback):
                """Hands the forged callbacks to the waiting sign-in, from a launch and from the
                application's Open method on the bus: each is ignored and the sign-in keeps
                waiting. Then `callback` ends it, exactly as sent."""
                before = s.event_lines().count(ignored)
                self.assertEqual(s.launch([forged[0]]).wait(10), 0)
                s.bus_call("app.larkfold.desktop", "/app/larkfold/desktop",
                           "org.freedesktop.Application.Open", json.dumps(forged[1:]), "{}")
                wait_until(lambda: s.event_lines().count(ignored) == before + len(forged), 10,
                           what="the forged callbacks to be ignored")
                self.assertEqual(len(sheets(s)), 1, "the sign-in still waits")
                self.assertEqual(s.launch([callback]).wait(10), 0)
                self.assertEqual(page.outcome(call), ("ok", json.dumps(callback)))
                wait_until(lambda: not sheets(s), 10, what="the sheet to close")

            # The second request carries a state: callbacks that do not carry it are ignored.
            # Its own state, in the query or the fragment, ends it with that callback exactly.
            ignored_then_ended(
                second, ["larkfold://auth-callback?code=EVIL&state=OTHER",
                         "larkfold://auth-callback?code=EVIL",
                         "larkfold://auth-callback#access_token=EVIL&state=se%2Bc~ond&state=x"],
                "larkfold://auth-callback#code=second%2Fcall&state=se%2bc%7Eond")

            # A request that asks for a code (its PKCE challenge) and carries no state, as the
            # web app's client library sends it, is answered only by a code in the callback's
            # query. Tokens, which a forger could hand in and the page would take as they come,
            # and callbacks without a code are ignored. A code ends it, even a forged one:
            # without the page's verifier it is worth nothing.
            third = page.call({"url": VALID})
            wait_until(lambda: len(browser.opened()) == 8, 10, what="the third browser")
            wait_until(lambda: len(sheets(s)) == 1, 10, what="the third sheet")
            ignored_then_ended(
                third, ["larkfold://auth-callback#access_token=FORGED&refresh_token=FORGED",
                        "larkfold://auth-callback?code=FORGED#access_token=FORGED",
                        "larkfold://auth-callback#code=FORGED"],
                "larkfold://auth-callback?code=FORGED")

            # Success: the provider sends the browser back to larkfold; the call resolves with
            # the callback URL exactly and the minimized main window comes forward.
            s.x("xdotool", "windowminimize", "--sync", main)
            wait_until(lambda: not s.is_viewable(main), 10, what="the window to minimize")
            browser.answer("4/0Ab_x-Y%2Bz")
            call = page.call({"url": VALID})
            status, value = page.outcome(call, timeout=20)
            self.assertEqual(browser.callbacks(), ["larkfold://auth-callback?code=4/0Ab_x-Y%2Bz"])
            self.assertEqual((status, json.loads(value)), ("ok", browser.callbacks()[0]))
            wait_until(lambda: s.is_viewable(main), 10, what="the window to come back")
            wait_until(lambda: s.active_window() == main, 10, what="the window to take focus")
            self.assertEqual(sheets(s), [])
            # A deep link larkfold sent would reach the page before the answer to a later call.
            later = page.call({})
            self.assertEqual(page.links_heard_before(later), 1, "callbacks are not deep links")
            self.assertEqual(page.deep_links(), [[early]])
            # (The update check at startup has nothing to fetch here and says so.)
            self.assertEqual(s.event_lines(), [ignored] * 6,
                             "nothing else is logged")
            self.assertFalse([l for l in s.stderr_lines() if "code=" in l or "authorize" in l])

    def test_no_browser_rejects_at_once(self):
        with Session("oauth-no-browser") as s:
            s.remove_handlers(["http", "https"])
            page = Page(s)
            s.start()
            wait_until(lambda: page.reports("ready"), 15, what="the page to subscribe")
            call = page.call({"url": VALID})
            self.assertEqual(page.outcome(call), ("err", "the browser could not start sign-in"))
            s.main_loop_barrier()
            self.assertEqual(sheets(s), [])
            self.assertEqual(s.opened_urls(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
