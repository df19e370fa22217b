"""Pages for the navigation tests. Every page reports its load, and the results of its own
script, to its origin with fetch("/report?...")."""
import os

from larkfold_harness import Answer, Session, wait_until

DOMAIN = os.environ.get("LRK_WEB_DOMAIN", "larkfold.app")
WEB = "https://" + DOMAIN

REPORT = """<script>
function report(fields) {
  return fetch("/report?" + new URLSearchParams(fields), {cache: "no-store"});
}
report({event: "load", page: location.pathname});
</script>"""


def page(body, script=""):
    return Answer(200, "<!doctype html><meta charset='utf-8'><title>t</title>"
                       "<body style='margin:0;background:#222'>" + REPORT + body +
                  "<script>" + script + "</script>")


def link(id_, href, top, extra=""):
    """A large link at a fixed place, easy to click."""
    return ("<a id='%s' href='%s' %s style='position:fixed;left:100px;top:%dpx;width:300px;"
            "height:40px;display:block;background:#555;color:#fff'>%s</a>" % (id_, href, extra,
                                                                              top, id_))


def start_on(session, routes, entry="/lrk"):
    """Starts larkfold with the web app serving `routes`; the splash page moves on to /lrk,
    whose answer is routes[entry]."""
    routes = dict(routes)
    routes.setdefault("/manifest.webmanifest", Answer(200, "{}"))
    if entry != "/lrk":
        routes["/lrk"] = Answer(302, "", headers={"Location": entry})
    web = session.origin(routes=routes)
    session.start()
    wait_until(lambda: any(r.get("event") == "load" for r in web.reports()), 15,
               what="the entry page")
    return web


def loads(web):
    return [r["page"] for r in web.reports() if r.get("event") == "load"]


def click_at(session, top, modifiers=()):
    """Clicks the link placed at `top` by link()."""
    window = session.window_id()
    g = session.window_geometry(window)
    session.x("xdotool", "windowactivate", "--sync", window, check=False)
    session.click(g["X"] + 250, g["Y"] + top + 20, modifiers=modifiers)
