"""What frames cannot do: hand a URL to the desktop or another application through plugin
objects, or cost larkfold its memory and its main loop with huge navigations. Only the user's
own clicks in the window leave it."""
import json
import os
import re
import threading
import time
import unittest

from larkfold_harness import Answer, Session, peak_memory_mib, wait_until
from navpages import WEB, DOMAIN, click_at, link, page, start_on

# Every document reports what the window's content security policy blocked in it, listening
# before its body holds anything to block.
VIOLATIONS = """<script>document.addEventListener("securitypolicyviolation", function (e) {
  report({event: "blocked", directive: e.effectiveDirective, page: location.pathname});
});</script>"""

# Plugin objects and embeds for the browser, the mail and telephone handlers and another
# application, and a link the frame's own script follows.
OBJECTS = ("<object data='https://example.org/object'></object>"
           "<embed src='https://example.org/embed'>"
           "<object data='mailto:object@example.org'></object>"
           "<embed src='tel:+15550100'>"
           "<object data='lrkmeet:join?id=object'></object>"
           "<embed src='lrkmeet:join?id=embed'>")


def blocked(web, directive):
    return [r for r in web.reports() if r.get("event") == "blocked" and
            r["directive"] == directive]


class Objects(unittest.TestCase):
    def test_objects_and_embeds_open_nothing_and_the_users_clicks_still_do(self):
        with Session("nav-objects") as s:
            meet = s.install_recording_handler("Meet", ["lrkmeet"])
            # The user once told the product's page to always open lrkmeet links.
            folder = os.path.join(s.env["XDG_CONFIG_HOME"], "app.larkfold.desktop")
            os.makedirs(folder)
            with open(os.path.join(folder, "permissions.json"), "w") as f:
                json.dump({"version": 1, "answers": {WEB: {"open-links:lrkmeet": "allow"}}}, f)
            # The same host on another port: a server the window's frames may not come from.
            other_port = s.origin(port=8443, routes={"/frame": page(OBJECTS)})
            web = start_on(s, {
                "/lrk": page(VIOLATIONS + link("meet", "lrkmeet:join?id=clicked", 100) +
                             link("away", "https://example.net/clicked", 160) + OBJECTS +
                             "<iframe src='https://app.%s/frame'></iframe>"
                             "<iframe src='https://%s:8443/frame'></iframe>" % (DOMAIN, DOMAIN)),
                "/frame": page(VIOLATIONS + OBJECTS),
            })
            # Every object and embed, in the page and in its frame, and the frame from the other
            # port are blocked in the page before anything is asked of larkfold.
            wait_until(lambda: len(blocked(web, "object-src")) >= 12 and
                       blocked(web, "frame-src"), 15, what="the objects and the frame to be blocked")
            self.assertEqual(sorted(r["page"] for r in blocked(web, "object-src")),
                             ["/frame"] * 6 + ["/lrk"] * 6)
            self.assertEqual(other_port.requests, [])
            # The user's clicks in the page, after all that: the remembered application's link
            # opens without a question, the foreign link in the browser.
            click_at(s, 100)
            wait_until(lambda: meet(), 10, what="the clicked link to reach the application")
            click_at(s, 160)
            wait_until(lambda: s.opened_urls(), 10, what="the clicked link to be handed over")
            self.assertEqual(meet(), ["lrkmeet:join?id=clicked"])
            self.assertEqual(s.opened_urls(), ["https://example.net/clicked"])
            self.assertEqual(s.dialogs(), [])


# A frame of an opaque origin (the access policy refuses it) that navigates itself to a URL of
# 16 MiB on the product's host, and tells its page when it has asked to.
HUGE_FRAME = """<script>
location.href = "%s/x?" + "a".repeat(16 * 1024 * 1024);
parent.postMessage("going", "*");
</script>""" % WEB

HUGE_FRAMES = json.dumps("".join(
    "<iframe sandbox='allow-scripts' srcdoc='%s'></iframe>" %
    HUGE_FRAME.replace("&", "&amp;").replace("'", "&#39;") for _ in range(4))).replace("</", "<\\/")

# The page adds the four frames when the test answers its request for /go.
HUGE = page("", """var going = 0;
window.addEventListener("message", function () {
  going += 1;
  if (going === 4) report({event: "going"});
});
fetch("/go", {cache: "no-store"}).then(function () {
  document.body.insertAdjacentHTML("beforeend", %s);
});""" % HUGE_FRAMES)


class HugeNavigations(unittest.TestCase):
    def test_huge_frame_navigations_are_refused_before_they_cost(self):
        with Session("nav-huge") as s:
            go = threading.Event()
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}"), "/lrk": HUGE,
                                   "/go": Answer(200, "", held=go)})
            s.start()
            web.wait_for_request("/go", 20)

            # How long a call that larkfold's main loop answers takes, this call included.
            def answer_time():
                start = time.monotonic()
                s.main_loop_barrier(60)
                return time.monotonic() - start
            idle = max(answer_time() for _ in range(5))
            # Asked again and again while the frames navigate.
            answers, done = [], threading.Event()

            def probe():
                while not done.is_set():
                    answers.append(answer_time())
            prober = threading.Thread(target=probe, daemon=True)
            prober.start()
            go.set()
            try:
                wait_until(lambda: any(r.get("event") == "going" for r in web.reports()), 120,
                           what="the frames to navigate")
                refused = r"^\[nav\] refused 'https://%s/x': its URL of 16777239 bytes is " \
                          r"longer than 2 MiB$" % DOMAIN.replace(".", r"\.")
                wait_until(lambda: len([l for l in s.larkfold_lines("[nav]")
                                        if re.match(refused, l)]) == 4, 60,
                           what="the four navigations to be refused")
            finally:
                done.set()
                prober.join()
            self.assertEqual(len(s.larkfold_lines("[nav]")), 4, "one line each")
            # Refused unread, the four cost larkfold only what the engine does before any handler
            # can refuse them: it copies each URL into larkfold's process, about 0.2 s a URL on
            # a busy machine (unrefused, they held the main loop for 17 s and more).
            self.assertLess(max(answers) - idle, 2.0, "larkfold's main loop kept answering")
            self.assertLess(peak_memory_mib(s.larkfold.pid), 512)


if __name__ == "__main__":
    unittest.main(verbosity=2)
