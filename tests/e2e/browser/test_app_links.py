"""Links to other applications: a link whose scheme the desktop has an application for, followed
by the page or handed to the page bridge's opener, is opened there only after the user says so; "Always allow" is remembered; file: links and schemes
without an application are refused without a question."""
import json
import os
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import WEB, answer, dialogs, page, run, start_on, wait_for_dialog

LINKS = ["lrkmeet:join?id=%d" % n for n in range(1, 5)]


def follow(web, url):
    run(web, "location.href = %r; 'going'" % url)


class AppLinks(unittest.TestCase):
    def test_the_user_decides_and_always_is_remembered(self):
        with Session("browser-app-links") as s:
            record = os.path.join(s.dir, "meet.txt")
            handler = os.path.join(s.dir, "meet")
            with open(handler, "w") as f:
                f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
            os.chmod(handler, 0o755)
            s.install_handler("Meet", [handler], ["lrkmeet"])
            s.remove_handlers(["lrknone"])

            def opened():
                try:
                    with open(record) as f:
                        return f.read().splitlines()
                except FileNotFoundError:
                    return []

            web = start_on(s, {"/lrk": page("links")})
            # Cancel is the default: Enter opens nothing.
            follow(web, LINKS[0])
            answer(s, wait_for_dialog(s), "Return")
            s.wait_for_line(r"^\[nav\] did not open 'lrkmeet:join\?id=1' with Meet: cancelled$")
            # Open hands the link to the application; the opener asks the same question.
            self.assertEqual(run(web, "__LRK_BRIDGE__.opener.openUrl(%r).then("
                                      "function () { return 'asked'; }, String)" % LINKS[1]),
                             "asked")
            answer(s, wait_for_dialog(s), "alt+o")
            wait_until(lambda: opened() == LINKS[1:2], 10, what="the application to get the link")
            # Always allow, then Open: remembered with the permission answers.
            follow(web, LINKS[2])
            answer(s, wait_for_dialog(s), "alt+a", "alt+o")
            wait_until(lambda: opened() == LINKS[1:3], 10, what="the second link")
            with open(os.path.join(s.env["XDG_CONFIG_HOME"], "app.larkfold.desktop",
                                   "permissions.json")) as f:
                self.assertEqual(json.load(f)["answers"], {WEB: {"open-links:lrkmeet": "allow"}})
            # A file: link and a scheme no application handles: refused, no question. The next
            # link opens without a question, after both were refused.
            follow(web, "file:///etc/hostname")
            follow(web, "lrknone:x")
            s.wait_for_line(r"^\[nav\] refused 'lrknone:x' and did not open it")
            follow(web, LINKS[3])
            wait_until(lambda: opened() == LINKS[1:4], 10, what="the remembered scheme's link")
            self.assertEqual(dialogs(s), [])
            self.assertEqual(s.opened_urls(), [], "nothing else went to the desktop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
