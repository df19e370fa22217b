"""A frame the access policy refuses cannot exhaust larkfold: the engine blocks its bridge calls
before they start, so larkfold never holds their URLs, and the page's own calls still get their
answers."""
import json
import unittest

from larkfold_harness import Answer, Session, peak_memory_mib, wait_until
import bridge_pages as pages


class Flood(unittest.TestCase):
    def test_a_refused_frames_flood_never_reaches_larkfold(self):
        # A sandboxed frame (an opaque origin, not a URL of the product) sends ten calls of
        # 64 MiB at once; when all of them have ended, the page makes an ordinary call.
        with Session("bridge-flood") as s:
            web = s.origin(routes={"/manifest.webmanifest": Answer(200, "{}", "application/json"),
                                   "/lrk": Answer(200, pages.FLOOD)})
            s.start()
            # The web process builds and parses 640 MiB of URLs: slow on a busy machine.
            flood = wait_until(lambda: [r for r in web.reports() if r["name"] == "flood"], 240,
                               what="the end of the flood")
            self.assertEqual(json.loads(flood[0]["value"]), ["blocked"] * 10)
            after = wait_until(lambda: [r for r in web.reports() if r["name"] == "after_flood"],
                               10, what="the answer to the page's call")
            self.assertEqual((after[0]["status"], after[0]["value"]), ("ok", "false"))
            self.assertLess(peak_memory_mib(s.larkfold.pid), 512)
            self.assertIsNone(s.larkfold.poll(), "larkfold is still running")


if __name__ == "__main__":
    unittest.main(verbosity=2)
