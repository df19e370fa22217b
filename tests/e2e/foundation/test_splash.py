"""The splash page waits for the web app, hands the window over to it, or offers a retry."""
import itertools
import os
import time
import unittest

from larkfold_harness import Answer, Session, wait_until
import pages

WEB = "https://" + os.environ.get("LRK_WEB_DOMAIN", "larkfold.app")


def notice_visible(session):
    return session.splash_notice_drawn("notice")


def retry(session):
    """Presses the retry button from the keyboard (it is the page's only focusable element)."""
    window = session.window_id()
    session.x("xdotool", "windowactivate", "--sync", window, check=False)
    session.key("Tab")
    session.key("Return")


class Reachable(unittest.TestCase):
    def test_any_http_answer_moves_on_to_the_entry_page(self):
        for status in (200, 404, 500):
            with self.subTest(status=status), Session("splash-reachable-%d" % status) as s:
                web = s.origin(routes={"/manifest.webmanifest": Answer(status, "{}"),
                                       "/lrk": Answer(200, pages.ENTRY)})
                s.start()
                web.wait_for_request("/report", timeout=15)
                report = web.reports()[0]
                self.assertEqual(report["page"], "/lrk")
                # The splash page replaced itself: it is not in the history to go back to.
                self.assertEqual(report["history"], "1")
                self.assertEqual(len(web.requests_to("/manifest.webmanifest")), 1)
                self.assertFalse(notice_visible(s))

    def test_app_url_with_a_path(self):
        for override in ("%s/app" % WEB, "%s/app/" % WEB):
            with self.subTest(override=override), Session("splash-path") as s:
                web = s.origin(routes={"/app/manifest.webmanifest": Answer(200, "{}"),
                                       "/app/lrk": Answer(200, pages.ENTRY)})
                s.start(env={"LRK_DESKTOP_APP_URL": override})
                web.wait_for_request("/report", timeout=15)
                self.assertEqual(web.reports()[0]["page"], "/app/lrk")
                # The quiet update check asks the same origin for its manifest on its own time.
                page_requests = [r.route for r in web.requests
                                 if r.route not in ("/report", "/desktop/latest.json")]
                self.assertEqual(page_requests, ["/app/manifest.webmanifest", "/app/lrk"])


class Unreachable(unittest.TestCase):
    def test_refused_connection_shows_the_notice_and_retry_tries_again(self):
        with Session("splash-refused") as s:
            s.start()
            wait_until(lambda: notice_visible(s), 5, what="the notice")
            # Now the web app comes up: retry reaches it.
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                   "/lrk": Answer(200, pages.ENTRY)})
            retry(s)
            web.wait_for_request("/report", timeout=10)
            self.assertEqual(web.reports()[0]["page"], "/lrk")

    def test_the_splash_tries_again_by_itself_when_the_app_comes_up(self):
        with Session("splash-by-itself") as s:
            s.start()
            wait_until(lambda: notice_visible(s), 5, what="the notice")
            # No key, no click: the next automatic attempt reaches the web app.
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                   "/lrk": Answer(200, pages.ENTRY)})
            web.wait_for_request("/report", timeout=20)
            self.assertEqual(web.reports()[0]["page"], "/lrk")

    def test_no_answer_shows_the_notice_at_six_seconds_and_a_late_answer_is_ignored(self):
        with Session("splash-timeout") as s:
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}", delay=7.5),
                                   "/lrk": Answer(200, pages.ENTRY)})
            s.start()
            web.wait_for_request("/manifest.webmanifest", timeout=10)
            started = time.monotonic()
            time.sleep(4)
            self.assertFalse(notice_visible(s))
            wait_until(lambda: notice_visible(s), 4, what="the notice")
            self.assertGreaterEqual(time.monotonic() - started, 5.5)
            time.sleep(3)  # the answer arrives at 7.5 s, after the attempt timed out
            self.assertEqual(web.requests_to("/lrk"), [])
            self.assertTrue(notice_visible(s))

    def test_a_retry_makes_the_older_attempt_irrelevant(self):
        # The first attempt is answered too late; every later one (the automatic retries and
        # the user's) is never answered.
        answers = itertools.chain([Answer(200, "{}", delay=7.5)],
                                  itertools.repeat(Answer(hang=True)))
        with Session("splash-retry") as s:
            web = s.origin(routes={"/manifest.webmanifest": lambda r: next(answers),
                                   "/lrk": Answer(200, pages.ENTRY)})
            s.start()
            wait_until(lambda: notice_visible(s), 9, what="the first notice")
            retry(s)
            web.wait_for_request("/manifest.webmanifest", count=2, timeout=5)
            retried = time.monotonic()
            # The first attempt's late answer and late timer change nothing now.
            time.sleep(3)
            self.assertFalse(notice_visible(s))
            wait_until(lambda: notice_visible(s), 6, what="the notice of the retry")
            self.assertGreaterEqual(time.monotonic() - retried, 5.5)
            self.assertEqual(web.requests_to("/lrk"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
