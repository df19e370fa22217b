"""The splash page waits for the web app, hands the window over to it, or offers a retry."""
import itertools
import os
import threading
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
            wait_until(lambda: notice_visible(s), 30, what="the notice")
            # Now the web app comes up: retry reaches it.
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                   "/lrk": Answer(200, pages.ENTRY)})
            retry(s)
            web.wait_for_request("/report", timeout=10)
            self.assertEqual(web.reports()[0]["page"], "/lrk")

    def test_the_splash_tries_again_by_itself_when_the_app_comes_up(self):
        with Session("splash-by-itself") as s:
            s.start()
            wait_until(lambda: notice_visible(s), 30, what="the notice")
            # No key, no click: the next automatic attempt reaches the web app.
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}"),
                                   "/lrk": Answer(200, pages.ENTRY)})
            web.wait_for_request("/report", timeout=20)
            self.assertEqual(web.reports()[0]["page"], "/lrk")

    def test_no_answer_shows_the_notice_at_six_seconds_and_a_late_answer_is_ignored(self):
        late = threading.Event()
        # The first attempt is answered too late (when the test lets it); the automatic ones
        # that follow it are never answered, as when the web app stays out of reach.
        answers = itertools.chain([Answer(200, "{}", held=late)],
                                  itertools.repeat(Answer(hang=True)))
        with Session("splash-timeout") as s:
            web = s.origin(routes={"/manifest.webmanifest": lambda r: next(answers),
                                   "/lrk": Answer(200, pages.ENTRY)})
            launched = time.monotonic()
            s.start()
            web.wait_for_request("/manifest.webmanifest", timeout=10)
            # The notice comes while the answer is still held back: the attempt's own clock
            # shows it, and that clock starts after the launch.
            wait_until(lambda: notice_visible(s), 30, what="the notice")
            self.assertGreaterEqual(time.monotonic() - launched, 6.0)
            # The answer arrives after the attempt timed out, and changes nothing: the page stays
            # and tries again by itself, and while it does the notice stays up.
            late.set()
            web.wait_for_answer("/manifest.webmanifest")
            probes = len(web.requests_to("/manifest.webmanifest"))
            web.wait_for_request("/manifest.webmanifest", count=probes + 1, timeout=30)
            self.assertTrue(notice_visible(s))
            self.assertEqual(web.requests_to("/lrk"), [])

    def test_a_retry_makes_the_older_attempt_irrelevant(self):
        late = threading.Event()
        # The first attempt is answered too late (when the test lets it); every later one (the
        # automatic retries and the user's) is never answered.
        answers = itertools.chain([Answer(200, "{}", held=late)],
                                  itertools.repeat(Answer(hang=True)))
        with Session("splash-retry") as s:
            web = s.origin(routes={"/manifest.webmanifest": lambda r: next(answers),
                                   "/lrk": Answer(200, pages.ENTRY)})
            s.start()
            wait_until(lambda: notice_visible(s), 30, what="the first notice")
            retried = time.monotonic()
            retry(s)
            web.wait_for_request("/manifest.webmanifest", count=2, timeout=10)
            wait_until(lambda: not notice_visible(s), 10, what="the retry to hide the notice")
            # The first attempt's late answer changes nothing now.
            late.set()
            web.wait_for_answer("/manifest.webmanifest")
            shown = notice_visible(s)
            if time.monotonic() - retried < 6.0:  # the retry's own time-out was still ahead
                self.assertFalse(shown)
            wait_until(lambda: notice_visible(s), 30, what="the notice of the retry")
            self.assertGreaterEqual(time.monotonic() - retried, 6.0)
            self.assertEqual(web.requests_to("/lrk"), [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
