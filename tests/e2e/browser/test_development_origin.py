"""A development server named by LRK_DESKTOP_APP_URL on this machine: that one origin gets what
the product's origin gets (bridge calls, downloads, notifications); the same host on another
port and any other http origin get none of it."""
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import (PLAIN, attachment, click_link, lines, navigate, page, run, serve,
                           wait_for_load)

DEV = "http://localhost:5173"
OTHER_PORT = "http://localhost:5174"

BRIDGE = ("(window.__LRK_BRIDGE__ ? window.__LRK_BRIDGE__.window.isFullscreen().then("
          "function (v) { return 'ok:' + v; }, function (e) { return 'err:' + e; })"
          " : 'no bridge')")
# Asks for the permission unless the page already holds it, then shows a notification.
NOTIFY = ("(Notification.permission === 'granted' ? Promise.resolve('granted')"
          " : Notification.requestPermission()).then(function (p) {"
          "  if (p === 'granted') new Notification('Built', {body: location.host});"
          "  return p; })")


def routes(name):
    return {"/lrk": page(name), "/page": page(name),
            "/files/notes": attachment(b"notes from " + name.encode(), name + ".txt")}


class DevelopmentOrigin(unittest.TestCase):
    def built(self, notifications):
        return [n for n in notifications.calls() if n["summary"] == "Built"]

    def test_the_named_origin_is_trusted_and_no_other(self):
        with Session("browser-development-origin") as s:
            notifications = s.notification_server()
            dev = serve(s, routes("dev"), port=5173, tls=False)
            other_port = serve(s, routes("other-port"), port=5174, tls=False)
            plain = serve(s, routes("plain"), port=8080, tls=False)
            s.start(env={"LRK_DESKTOP_APP_URL": DEV + "/"})
            wait_for_load(dev, "/lrk")
            self.assertEqual(lines(s, "[config]"),
                             ["[config] trusting the development origin " + DEV])

            # The named origin: the bridge answers, a download lands, a notification shows.
            self.assertEqual(run(dev, BRIDGE), "ok:false")
            click_link(dev, "/files/notes")
            s.wait_for_line(r"^\[download\] finished 'dev.txt' \(\d+ bytes\)$", 15)
            self.assertEqual(run(dev, NOTIFY), "granted")
            built = wait_until(lambda: self.built(notifications), 10, what="a notification")
            self.assertEqual([n["body"] for n in built], ["localhost:5173"])

            # The same host on another port, and another http origin on the allowlist: the
            # window shows them, but they get nothing.
            for web, origin in ((other_port, OTHER_PORT), (plain, PLAIN)):
                with self.subTest(origin=origin):
                    refused_before = len(lines(s, "[download] refused"))
                    navigate(dev if web is other_port else other_port, origin + "/page")
                    wait_for_load(web, "/page")
                    self.assertTrue(run(web, BRIDGE).startswith(("err:", "no bridge")))
                    self.assertNotEqual(run(web, NOTIFY), "granted")
                    click_link(web, "/files/notes")
                    wait_until(lambda: len(lines(s, "[download] refused")) > refused_before,
                               15, what="the download to be refused")
            self.assertEqual(len(lines(s, "[download] finished")), 1)
            self.assertEqual(self.built(notifications), built)


if __name__ == "__main__":
    unittest.main(verbosity=2)
