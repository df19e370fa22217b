"""Deep links: launches with larkfold: URLs reach the page as the new-URL event and through
get-current; a later launch replaces the current links; a late subscriber sees only get-current."""
import json
import re
import time
import unittest

from larkfold_harness import Answer, Session, wait_until
import bridge_pages as pages


def serve(session, entry):
    return session.origin(routes={"/manifest.webmanifest": Answer(200, "{}", "application/json"),
                                  "/lrk": Answer(200, entry)})


def values(origin, name):
    return [json.loads(r["value"]) for r in origin.reports() if r["name"] == name]


class DeepLinks(unittest.TestCase):
    def test_second_launches_send_the_event_then_replace_the_current_links(self):
        with Session("deep-links") as s:
            web = serve(s, pages.DEEP_LINKS + "<script>B.deepLink.onOpenUrl(function () {"
                        "window.__current('current'); });</script>")
            s.start()
            wait_until(lambda: values(web, "subscribed"), 15, what="the page to subscribe")
            first = ["larkfold://open/item?id=1", "larkfold://open/other#part"]
            self.assertEqual(s.launch(first).wait(10), 0)
            wait_until(lambda: values(web, "new_url"), 10, what="the new-URL event")
            wait_until(lambda: values(web, "current"), 10, what="get-current")
            self.assertEqual(values(web, "new_url"), [first], "one event with both, in order")
            self.assertEqual(values(web, "current"), [first])

            later = ["larkfold://auth-callback?code=abc"]
            self.assertEqual(s.launch(later).wait(10), 0)
            wait_until(lambda: len(values(web, "new_url")) == 2, 10, what="the second event")
            wait_until(lambda: len(values(web, "current")) == 2, 10, what="get-current again")
            self.assertEqual(values(web, "new_url")[1], later)
            self.assertEqual(values(web, "current")[1], later, "the links are replaced whole")

    def test_only_larkfold_links_are_deep_links(self):
        with Session("deep-links-foreign") as s:
            web = serve(s, pages.DEEP_LINKS)
            s.start()
            wait_until(lambda: values(web, "subscribed"), 15, what="the page to subscribe")
            ignored = {"https://evil.example/": "https://evil.example/",
                       "file:///etc/hostname": "file:///etc/hostname",
                       "javascript:alert(1)": "javascript:..."}
            for link, shown in ignored.items():
                self.assertEqual(s.launch([link]).wait(10), 0)
                s.wait_for_line(r"^\[deep-link\] ignored %s: not a larkfold: link$"
                                % re.escape(shown))
            # A larkfold: link after them still arrives, alone: none of the others reached the page.
            self.assertEqual(s.launch(["larkfold://open/x"]).wait(10), 0)
            wait_until(lambda: values(web, "new_url"), 10, what="the new-URL event")
            self.assertEqual(values(web, "new_url"), [["larkfold://open/x"]])
            self.assertEqual(len([l for l in s.larkfold_lines() if l.startswith("[deep-link]")]),
                             3)

    def test_a_page_that_subscribes_late_sees_the_links_through_get_current(self):
        with Session("deep-links-late") as s:
            web = serve(s, pages.LATE)
            links = ["larkfold://open/first", "larkfold://open/second"]
            s.start(args=links)
            wait_until(lambda: values(web, "late_current"), 15, what="get-current")
            self.assertEqual(values(web, "late_current"), [links])
            # Events reach the page in order: the event for a later launch comes after any
            # event for the links it had before it listened.
            later = ["larkfold://open/third"]
            self.assertEqual(s.launch(later).wait(10), 0)
            wait_until(lambda: later in values(web, "late_new_url"), 10, what="the later event")
            self.assertEqual(values(web, "late_new_url"), [later], "no event for links before listen")

    def test_links_that_are_not_utf8_arrive_alike_on_first_and_second_launch(self):
        # Bytes that are not UTF-8 become U+FFFD, which the link's serialisation
        # percent-encodes; the first launch used to abort, a later one sent "[Invalid UTF-8]".
        with Session("deep-links-utf8") as s:
            web = serve(s, pages.LATE)
            s.start(args=[b"larkfold://open/caf\xff?q=\xc3"])
            wait_until(lambda: values(web, "late_current"), 15, what="get-current")
            self.assertEqual(values(web, "late_current"),
                             [["larkfold://open/caf%EF%BF%BD?q=%EF%BF%BD"]])
            self.assertIsNone(s.larkfold.poll(), "the first launch is running")
            self.assertEqual(s.launch([b"larkfold://open/\xfe\xff"]).wait(10), 0)
            wait_until(lambda: values(web, "late_new_url"), 10, what="the new-URL event")
            self.assertEqual(values(web, "late_new_url"),
                             [["larkfold://open/%EF%BF%BD%EF%BF%BD"]])
            self.assertIsNone(s.larkfold.poll(), "larkfold is still running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
