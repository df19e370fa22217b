"""The page bridge in the real web view: the access policy by caller, the opener's scope,
argument errors, and events in both directions."""
import json
import os
import unittest

from larkfold_harness import Answer, Session, wait_until
import bridge_pages as pages

DOMAIN = os.environ.get("LRK_WEB_DOMAIN", "larkfold.app")
SIGNIN = os.environ.get("LRK_SIGNIN_HOST", "larkfold.supabase.co")


def serve(session, entry, extra=None, port=443, tls=True):
    routes = {"/manifest.webmanifest": Answer(200, "{}", "application/json"),
              "/lrk": Answer(200, entry)}
    routes.update(extra or {})
    return session.origin(port=port, routes=routes, tls=tls)


def outcomes(origin, names, timeout=15):
    """Waits for a report of each name; returns name -> (status, value)."""
    def collect():
        found = {}
        for r in origin.reports():
            found.setdefault(r["name"], (r["status"], r["value"]))
        return found if all(n in found for n in names) else None
    return wait_until(collect, timeout, what="reports of " + ", ".join(names))


def acl(operation):
    return ("err", "Command %s not allowed by ACL" % operation)


GRANTED_BATTERY = {
    "is_fullscreen": ("ok", "false"),
    "get_current": ("ok", "null"),
    "dialog": acl("dialog.message"),
    "window_state": acl("window_state.save"),
    "updater": acl("updater.check"),
    "shortcut": acl("global_shortcut.register"),
    "open_path": acl("opener.open_path"),
    "register_scheme": acl("deep_link.register"),
    "unknown": acl("no.such.operation"),
    "web_auth": ("err", "refused an unexpected sign-in url"),
    "open_https": ("ok", "null"),
    "open_http": ("ok", "null"),
    "open_mailto": ("ok", "null"),
    "open_tel": ("err", "Not allowed to open url tel:+15551234"),
    "open_file": ("err", "Not allowed to open url file:///etc/passwd"),
    "open_custom": ("err", "Not allowed to open url larkfold://x"),
    "open_tel_with": ("err", "Not allowed to open url tel:+15551234 with firefox"),
    "missing_key": ("err", "command opener.open_url missing required key url"),
    "wrong_type": ("err", "invalid args `url` for command `opener.open_url`: "
                          "invalid type: integer `5`, expected a string"),
}

OPENED = ["https://example.com/from-page?x=1", "http://example.com/plain",
          "mailto:someone@example.com"]


class Policy(unittest.TestCase):
    def run_battery(self, name, app_url):
        with Session(name, env={"LRK_DESKTOP_APP_URL": app_url}) as s:
            web = serve(s, pages.BATTERY)
            s.start()
            got = outcomes(web, list(GRANTED_BATTERY) + ["bad_event_name"])
            for key, expected in GRANTED_BATTERY.items():
                self.assertEqual(got[key], expected, key)
            self.assertEqual(got["bad_event_name"][0], "err")
            self.assertTrue(got["bad_event_name"][1].startswith(
                "invalid args `event` for command `event.emit`: "), got["bad_event_name"])
            # Every call has had its answer, and a refusal is answered only after its decision:
            # no other opening can still be on its way.
            wait_until(lambda: sorted(s.opened_urls()) == sorted(OPENED), 10,
                       what="the admitted URLs to open")
            self.assertEqual(sorted(s.opened_urls()), sorted(OPENED), "nothing else opens")
            self.assertEqual(s.event_lines(), [], "refusals log nothing")

    def test_product_origin(self):
        self.run_battery("bridge-product", "https://%s/" % DOMAIN)

    def test_subdomain_several_labels_deep(self):
        self.run_battery("bridge-subdomain", "https://a.b.%s/" % DOMAIN)

    def test_same_host_over_http_is_refused_everything(self):
        with Session("bridge-http", env={"LRK_DESKTOP_APP_URL": "http://%s/" % DOMAIN}) as s:
            web = serve(s, pages.BATTERY, port=80, tls=False)
            s.start()
            got = outcomes(web, list(GRANTED_BATTERY))
            self.assertEqual(got["is_fullscreen"], acl("window.is_fullscreen"))
            self.assertEqual(got["get_current"], acl("deep_link.get_current"))
            self.assertEqual(got["web_auth"], acl("start_web_auth"))
            self.assertEqual(got["open_https"], acl("opener.open_url"))
            self.assertEqual(got["missing_key"], acl("opener.open_url"))
            self.assertEqual(got["dialog"], acl("dialog.message"))
            # Every call has had its answer; a refused one opens nothing.
            self.assertEqual(s.opened_urls(), [])

    def test_frames_are_judged_by_their_own_origin(self):
        # The product page holds a frame of the sign-in host and one of a product subdomain.
        # The sign-in frame must not act with the product page's rights.
        page = pages.frames("https://%s/frame" % SIGNIN, "https://app.%s/frame" % DOMAIN)
        with Session("bridge-frames") as s:
            web = serve(s, page, {"/frame": Answer(200, pages.FRAME_PROBE)})
            s.start()
            def by_host():
                found = {r["host"]: (r["status"], r["value"]) for r in web.reports()
                         if r["name"] == "frame"}
                return found if len(found) == 2 else None
            got = wait_until(by_host, 15, what="both frames to report")
            self.assertEqual(got[SIGNIN], acl("window.is_fullscreen"))
            self.assertEqual(got["app." + DOMAIN], ("ok", "false"))


class Hostile(unittest.TestCase):
    """Requests no page side of larkfold makes, from an admitted page and from a refused frame:
    none of them ends larkfold, and it keeps answering."""

    def answers(self, web, host):
        names = ["bad_name", "blob", "blob_typed", "file_form", "deep_args", "deep_payload",
                 "alive"]
        def collect():
            found = {r["name"]: (r["status"], r["value"]) for r in web.reports()
                     if r.get("host") == host}
            return found if all(n in found for n in names) else None
        got = wait_until(collect, 30, what="every hostile request from " + host)
        return {name: (status, json.loads(value) if status == "ok" else value)
                for name, (status, value) in got.items()}

    def test_admitted_page_and_refused_frame(self):
        page = pages.HOSTILE + pages.frames("https://%s/frame" % SIGNIN)
        with Session("bridge-hostile") as s:
            web = serve(s, page, {"/frame": Answer(200, pages.HOSTILE)})
            s.start()
            admitted = self.answers(web, DOMAIN)
            # Bodies are never read: a call with a Blob or file body runs without arguments.
            for name in ("blob", "blob_typed", "file_form"):
                self.assertEqual(admitted[name], ("ok", {"result": False}), name)
            self.assertEqual(admitted["bad_name"], ("ok", {"error": "invalid command name"}))
            self.assertEqual(admitted["deep_args"], ("ok", {
                "error": "invalid args for command `window.is_fullscreen`: "
                         "the JSON text is nested too deeply"}))
            self.assertEqual(admitted["deep_payload"], ("err", "invalid args `payload` for "
                             "command `event.emit`: the payload is nested too deeply"))
            self.assertEqual(admitted["alive"], ("ok", False))

            refused = self.answers(web, SIGNIN)
            # The engine blocks the refused frame's own requests before they start; its bridge
            # refuses with larkfold's messages.
            for name in ("bad_name", "blob", "blob_typed", "file_form", "deep_args"):
                self.assertEqual(refused[name][0], "err", name)
            self.assertEqual(refused["deep_payload"], acl("event.emit"))
            self.assertEqual(refused["alive"], acl("window.is_fullscreen"))
            self.assertIsNone(s.larkfold.poll(), "larkfold is still running")


class Events(unittest.TestCase):
    def test_round_trip(self):
        with Session("bridge-events") as s:
            web = serve(s, pages.EVENTS)
            s.start()
            got = outcomes(web, ["ready", "echo", "echo_second", "first_listener_heard"])
            # The page's own emit reached both of its listeners, payload intact.
            first = json.loads(got["echo"][1])
            self.assertEqual(first, {"n": 1, "text": 'caf\u00e9 "quoted" </script>'})
            self.assertEqual(json.loads(got["echo_second"][1]), first)
            # After unlisten the first listener heard nothing more.
            self.assertEqual(got["first_listener_heard"], ("ok", "1"))
            second = [json.loads(r["value"])["n"] for r in web.reports()
                      if r["name"] == "echo_second"]
            # Broadcast and the emit to this window arrive (two calls in flight, in either
            # order); the emit to another target does not.
            self.assertEqual(sorted(second), [1, 2, 3])
            # larkfold's own listener (theme sync) received the text exactly as the page sent it.
            s.wait_for_line(r"^\[theme\] ")
            # larkfold's own event reaches the page: the capture shortcut sends lrk:capture.
            # The setup step has finished (its theme listener answered): the key goes out once
            # the X server holds larkfold's grab of it.
            wait_until(lambda: s.key_grabbed("ctrl+shift+space"), 10,
                       what="larkfold's grab of the capture shortcut")
            s.key("ctrl+shift+space")
            got = outcomes(web, ["capture"])
            self.assertEqual(got["capture"], ("ok", "null"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
