"""Permissions and notifications: the product's origins get a question for the camera whose
answer is remembered, and desktop notifications without a question (a click on one brings the
window forward and reaches the page); a page elsewhere is refused both without a question."""
import json
import os
import re
import time
import unittest

from larkfold_harness import Answer, Session, wait_until
from browser_pages import (WEB, answer, click_link, dialogs, focus_window, lines, navigate, page,
                           run, serve, start_on, wait_for_dialog, wait_for_load)

# An app URL on localhost over plain http: on the host allowlist and a secure context, so the
# page may ask for the camera and for notifications, but not one of the product's origins (on
# the scheme's default port it does not name a development server, which has a port of its own).
LOCAL_PORT = 80
LOCAL = "http://localhost"

CAMERA = ("navigator.mediaDevices.getUserMedia({video: true}).then("
          "function (s) { return 'granted'; }, function (e) { return e.name; })")
# A page that already holds the permission does not ask again.
NOTIFY = ("(Notification.permission === 'granted' ? Promise.resolve('granted')"
          " : Notification.requestPermission()).then(function (p) {"
          "  if (p !== 'granted') return p;"
          "  var n = new Notification('Build finished', {body: 'larkfold 1.2 is ready'});"
          "  n.onclick = function () { report({event: 'clicked'}); };"
          "  return p; })")


def results(web):
    return [r["value"] for r in web.reports() if r.get("event") == "result"]


class Permissions(unittest.TestCase):
    def test_product_origins_ask_and_remember_others_are_refused_silently(self):
        with Session("browser-permissions") as s:
            notifications = s.notification_server()
            local = serve(s, {"/lrk": page("local")}, port=LOCAL_PORT, tls=False)
            web = serve(s, {"/product": page("product")})
            s.start(env={"LRK_DESKTOP_APP_URL": LOCAL})
            wait_for_load(local, "/lrk")

            # Another origin: refused, no question, nothing shown.
            self.assertEqual(run(local, CAMERA), "NotAllowedError")
            self.assertEqual(run(local, NOTIFY), "denied")
            self.assertEqual(dialogs(s), [])
            self.assertEqual(notifications.calls(), [])

            # The product's origin.
            navigate(local, WEB + "/product")
            wait_for_load(web, "/product")
            self.assertEqual(run(web, "Notification.permission"), "granted")
            self.assertEqual(run(web, NOTIFY), "granted")
            shown = wait_until(lambda: notifications.calls(), 10, what="a desktop notification")
            self.assertEqual(shown[0]["summary"], "Build finished")
            self.assertEqual(shown[0]["body"], "larkfold 1.2 is ready")
            notifications.click(shown[0]["id"])
            wait_until(lambda: any(r.get("event") == "clicked" for r in web.reports()), 10,
                       what="the page to receive the click")

            # The camera: a question; Alt+A allows, and the answer is kept on disk. While the
            # question is open, another larkfold instance with the same home saves an answer of
            # its own: both are kept.
            web.commands.queue.append(CAMERA)
            question = wait_for_dialog(s)
            path = os.path.join(s.home, ".config", "app.larkfold.desktop", "permissions.json")
            other = {"version": 1, "answers": {WEB: {"microphone": "deny"}}}
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path + ".other", "w") as f:
                json.dump(other, f)
            os.rename(path + ".other", path)
            answer(s, question, "alt+a")
            wait_until(lambda: "camera" in open(path).read(), 5, what="the camera's answer")
            with open(path) as f:
                saved = json.load(f)
            self.assertEqual(saved["answers"], {WEB: {"camera": "allow", "microphone": "deny"}})
            wait_until(lambda: results(web)[-1:] == ["granted"], 10, what="the camera")
            # Asked again: answered from memory, no question.
            self.assertEqual(run(web, CAMERA), "granted")
            self.assertEqual(dialogs(s), [])
            self.assertEqual(lines(s, "[permissions]"), [
                "[permissions] denied WebKitUserMediaPermissionRequest from %s without asking"
                % LOCAL,
                "[permissions] %s: allowed to use your camera" % WEB])


class NotificationClick(unittest.TestCase):
    def test_a_clicked_notification_brings_the_window_forward_and_reaches_the_page(self):
        with Session("browser-notification-click") as s:
            notifications = s.notification_server()
            web = start_on(s, {"/lrk": page("entry")})
            window = s.window_id()
            # (the notification's title, how the window is put away before the click)
            for title, put_away in [
                ("Minimized", lambda: s.x("xdotool", "windowminimize", "--sync", window)),
                ("Closed", lambda: s.key("ctrl+w")),
            ]:
                focus_window(s)
                self.assertEqual(run(web, "var n = new Notification(%r);"
                                          " n.onclick = function () {"
                                          "  report({event: 'clicked', title: n.title}); };"
                                          " 'shown'" % title), "shown")
                shown = wait_until(lambda: [n for n in notifications.calls()
                                            if n["summary"] == title], 10,
                                   what="the desktop notification")
                put_away()
                wait_until(lambda: not s.is_shown(window), 10, what="the window to go away")
                notifications.click(shown[0]["id"])
                wait_until(lambda: s.is_shown(window), 10, what="the window to come forward")
                wait_until(lambda: s.active_window() == window, 10, what="the window's focus")
                wait_until(lambda: {"event": "clicked", "title": title} in web.reports(), 10,
                           what="the page to receive the click")


class SignInHost(unittest.TestCase):
    def test_the_sign_in_hosts_pages_get_no_notifications_or_downloads(self):
        # The sign-in host is on the allowlist (its pages show in the window) but is a third
        # party's: no notification, no download, no question.
        signin = "https://" + os.environ.get("LRK_SIGNIN_HOST", "larkfold.supabase.co")
        with Session("browser-signin-host") as s:
            notifications = s.notification_server()
            web = serve(s, {"/lrk": page("product"), "/signin": page("sign-in"),
                            "/files/x": Answer(200, b"x", "application/octet-stream",
                                               headers={"Content-Disposition":
                                                        'attachment; filename="x.bin"'})})
            s.start()
            wait_for_load(web, "/lrk")
            navigate(web, signin + "/signin")
            wait_for_load(web, "/signin")
            self.assertEqual(run(web, NOTIFY), "denied")
            click_link(web, "/files/x")
            s.wait_for_line(r"^\[download\] refused %s/files/x: " % re.escape(signin), 15)
            self.assertEqual(dialogs(s), [])
            self.assertEqual(notifications.calls(), [])
            self.assertEqual(lines(s, "[download] started"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
