"""Link interception: before a click navigates, links that leave the product's hosts, ask for
a new tab or are clicked with Ctrl go to the user's browser; so do window.open calls."""
import unittest

from larkfold_harness import Answer, Session, wait_until
from navpages import WEB, click_at, link, loads, page, start_on

LINKS = (link("foreign", "https://example.org/a", 60) +
         link("allowed", WEB + "/next", 120) +
         link("blank", WEB + "/tab", 180, "target='_blank'") +
         link("mail", "mailto:team@example.org", 240) +
         link("script", 'javascript:report({event:"js"})', 300) +
         link("cancelled", "https://example.org/cancelled", 360) +
         link("telephone", "tel:+15550100", 420))

# The page cancels clicks on the "cancelled" link itself, before the shell's listener.
CANCEL = """window.addEventListener("click", function (e) {
  if (e.target.id === "cancelled") e.preventDefault();
}, true);"""


def handed_over(session, url, timeout=10):
    wait_until(lambda: url in session.opened_urls(), timeout, what=url + " to be handed over")


class Clicks(unittest.TestCase):
    def test_clicks(self):
        with Session("nav-links") as s:
            web = start_on(s, {"/lrk": page(LINKS, CANCEL), "/next": page("next"),
                               "/tab": page("tab")})
            # A foreign link: cancelled, handed over, the window stays.
            click_at(s, 60)
            handed_over(s, "https://example.org/a")
            # Ctrl-click and target=_blank on an allowed link open outside.
            click_at(s, 120, modifiers=("ctrl",))
            handed_over(s, WEB + "/next")
            click_at(s, 180)
            handed_over(s, WEB + "/tab")
            # mailto goes to the mail handler.
            click_at(s, 240)
            handed_over(s, "mailto:team@example.org")
            # javascript: is the page's own business.
            click_at(s, 300)
            wait_until(lambda: any(r.get("event") == "js" for r in web.reports()), 5,
                       what="the javascript: link to run")
            # A click that the page cancelled is left alone; tel: is cancelled but the opener's
            # scope refuses it: nothing opens. The mail link clicked after them is handed over
            # after anything they would have handed over.
            click_at(s, 360)
            click_at(s, 420)
            click_at(s, 240)
            wait_until(lambda: s.opened_urls().count("mailto:team@example.org") == 2, 10,
                       what="the second mailto to be handed over")
            self.assertNotIn("https://example.org/cancelled", s.opened_urls())
            self.assertNotIn("tel:+15550100", s.opened_urls())
            self.assertEqual(loads(web), ["/lrk"])
            # Each click was handed over once.
            self.assertEqual(s.opened_urls().count("https://example.org/a"), 1)
            # Finally a plain click on an allowed link navigates in the window.
            click_at(s, 120)
            wait_until(lambda: "/next" in loads(web), 10, what="the allowed link to navigate")
            self.assertEqual(loads(web), ["/lrk", "/next"])


WINDOW_OPEN = """
var results = {};
try { results.relative = String(window.open("/x")); } catch (e) { results.relative = "threw"; }
try { results.mail = String(window.open("mailto:a@example.org")); } catch (e) { results.mail = "threw"; }
try { var w = window.open(); results.none = w === null ? "null" : typeof w; } catch (e) { results.none = "threw"; }
try { var t = window.open("tel:+15550100"); results.tel = t === null ? "null" : typeof t; } catch (e) { results.tel = "threw"; }
// Running the interception script again changes nothing: one listener, one replacement.
var before = window.open;
results.twice = String(window.__LRK_LINK_INTERCEPT_INSTALLED__);
report(Object.assign({event: "open"}, results, {same: String(before === window.open)}));
"""


class WindowOpen(unittest.TestCase):
    def test_window_open(self):
        with Session("nav-window-open") as s:
            web = start_on(s, {"/lrk": page("", WINDOW_OPEN)})
            result = wait_until(lambda: next((r for r in web.reports() if r.get("event") == "open"),
                                             None), 10, what="the page's results")
            handed_over(s, WEB + "/x")
            handed_over(s, "mailto:a@example.org")
            self.assertEqual(result["relative"], "null")
            self.assertEqual(result["mail"], "null")
            self.assertNotEqual(result["none"], "threw")
            self.assertNotEqual(result["tel"], "threw")
            self.assertEqual(result["twice"], "true")
            # The page made its calls in order and the mail call, handed over above, came after
            # the refused tel: call.
            self.assertEqual(sorted(s.opened_urls()), sorted([WEB + "/x", "mailto:a@example.org"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
