"""The navigation guard: hosts outside the allowlist never load in the window, in frames or
through redirects; they go to the desktop's default handler, and other schemes go nowhere."""
import os
import unittest

from larkfold_harness import Answer, Session, wait_until
from navpages import WEB, click_at, link, loads, page, start_on


class Guard(unittest.TestCase):
    def test_frames_off_the_allowlist_are_refused_and_not_handed_over(self):
        # Five foreign frames, and allowed frames that refresh or redirect off the allowlist:
        # none of them loads or opens the browser. A user's click on a foreign link still does.
        foreign = "".join("<iframe src='https://example.org/frame%d'></iframe>" % i
                          for i in range(5))
        with Session("nav-frame") as s:
            web = start_on(s, {"/lrk": page(link("away", "https://example.net/clicked", 100) +
                                            foreign + "<iframe src='/refresh'></iframe>"
                                            "<iframe src='/redirect'></iframe>"),
                               "/refresh": page("<meta http-equiv='refresh' "
                                                "content='0;url=https://example.org/refreshed'>"),
                               "/redirect": Answer(302, "", headers={
                                   "Location": "https://example.org/redirected"})})
            wait_until(lambda: "/refresh" in loads(web), 10, what="the allowed frame")
            web.wait_for_request("/redirect")
            click_at(s, 100)
            # The click is handed over after every frame has been decided.
            wait_until(lambda: s.opened_urls(), 10, what="the clicked link to be handed over")
            self.assertEqual(s.opened_urls(), ["https://example.net/clicked"])
            self.assertEqual(loads(web).count("/lrk"), 1, "the window stays on its page")

    def test_a_redirect_to_a_foreign_host_is_refused(self):
        with Session("nav-redirect") as s:
            web = start_on(s, {"/lrk": page(link("away", "/away", 100)),
                               "/away": Answer(302, "", headers={"Location":
                                                                 "https://example.org/landing"})})
            click_at(s, 100)
            wait_until(lambda: "https://example.org/landing" in s.opened_urls(), 10,
                       what="the redirect target to be handed over")
            self.assertEqual(loads(web), ["/lrk"])

    def test_other_schemes_are_refused_and_not_opened(self):
        with Session("nav-schemes") as s:
            # With no application for smb links on the desktop, nothing is asked either.
            s.remove_handlers(["smb"])
            web = start_on(s, {"/lrk": page(link("share", "smb://server/share", 100))})
            click_at(s, 100)
            # The line is written when the navigation is decided, and refused means not opened.
            s.wait_for_line(r"^\[nav\] refused 'smb://server/share'", 10)
            self.assertEqual(s.opened_urls(), [])
            self.assertEqual(loads(web), ["/lrk"])
            self.assertEqual([l for l in s.larkfold_lines() if l.startswith("[nav]")],
                             ["[nav] refused 'smb://server/share' and did not open it: smb URLs "
                              "are not handed to the system"])

    def test_a_file_url_is_not_opened(self):
        with Session("nav-file") as s:
            web = start_on(s, {"/lrk": page(link("file", "file:///etc/hostname", 100) +
                                            link("after", "https://example.org/after", 160))})
            click_at(s, 100)
            # A click after it is decided after it.
            click_at(s, 160)
            wait_until(lambda: s.opened_urls(), 10, what="the second link to be handed over")
            self.assertEqual(s.opened_urls(), ["https://example.org/after"])
            self.assertEqual(loads(web), ["/lrk"])

    def test_the_local_asset_host_is_never_shown_over_http(self):
        # The engine resolves every *.localhost host to this machine, so the asset host over
        # http would show whatever local server listens on the port.
        asset_host = os.environ.get("LRK_ASSET_HOST", "larkfold.localhost")
        target = "http://%s:8081/" % asset_host
        with Session("nav-asset-host") as s:
            local = s.origin(port=8081, routes={"/": page("a local server")}, tls=False)
            # The page's link test counts the asset host as allowed, so the click navigates.
            web = start_on(s, {"/lrk": page(link("local", target, 100))})
            click_at(s, 100)
            wait_until(lambda: target in s.opened_urls(), 10,
                       what="the URL to be handed over")
            # Handed over is the navigation's decision: it was never loaded.
            self.assertEqual([r.path for r in local.requests], [], "the local server is untouched")
            self.assertEqual(loads(web), ["/lrk"])

    def test_a_plain_click_on_an_allowed_link_navigates(self):
        with Session("nav-allowed") as s:
            web = start_on(s, {"/lrk": page(link("next", WEB + "/next", 100)),
                               "/next": page("next")})
            click_at(s, 100)
            wait_until(lambda: "/next" in loads(web), 10, what="the next page")
            self.assertEqual(s.opened_urls(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
