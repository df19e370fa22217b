"""Links to other applications: a link whose scheme the desktop has an application for, clicked
by the user or handed to the page bridge's opener, is opened there only after the user says so;
"Always allow" is remembered; one question is asked at a time; file: links and schemes without an
application are refused without a question, and so is every such link that the page follows
without a click. The question takes no answer for its first second, so keys typed into the page
as it appears cannot answer it."""
import json
import os
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import (WEB, answer, dialogs, focus_window, navigate, page, run, start_on,
                           wait_for_dialog)

LINKS = ["lrkmeet:join?id=%d" % n for n in range(1, 7)]

# One link over the whole page, whose address the test sets before each click.
LINK = ("<a id='link' href='#' style='position:fixed;left:0;top:0;width:100%;height:100%;"
        "display:block'>link</a>")


def click(session, web, url):
    """The user clicks a link to `url` in the page."""
    run(web, "document.getElementById('link').href = %r; 'set'" % url)
    window = focus_window(session)
    g = session.window_geometry(window)
    session.click(g["X"] + 300, g["Y"] + 300)


def follow(web, url):
    """The page goes to `url` on its own, with no click."""
    navigate(web, url)


def wait_answerable(session, dialog):
    """Waits until the question takes answers: its Open button, at the right of its bottom row,
    is drawn enabled, its label dark rather than grey."""
    g = session.window_geometry(dialog)
    wait_until(lambda: session.darkest(dialog, "SouthEast", g["WIDTH"] // 2 - 8, 40) < 0.4, 10,
               what="the question's Open button to be enabled")


def remembered(session):
    try:
        with open(os.path.join(session.env["XDG_CONFIG_HOME"], "app.larkfold.desktop",
                               "permissions.json")) as f:
            return json.load(f)["answers"]
    except FileNotFoundError:
        return {}


class AppLinks(unittest.TestCase):
    def test_the_user_decides_and_always_is_remembered(self):
        with Session("browser-app-links") as s:
            opened = s.install_recording_handler("Meet", ["lrkmeet"])
            s.remove_handlers(["lrknone"])
            web = start_on(s, {"/lrk": page(LINK)})
            # Cancel is the default: Enter opens nothing.
            click(s, web, LINKS[0])
            dialog = wait_for_dialog(s)
            wait_answerable(s, dialog)
            answer(s, dialog, "Return")
            s.wait_for_line(r"^\[nav\] did not open 'lrkmeet:join\?id=1' with Meet: cancelled$")
            # Open hands the link to the application; the opener asks the same question.
            self.assertEqual(run(web, "__LRK_BRIDGE__.opener.openUrl(%r).then("
                                      "function () { return 'asked'; }, String)" % LINKS[1]),
                             "asked")
            dialog = wait_for_dialog(s)
            # One question at a time: another link asked for meanwhile is not opened.
            run(web, "__LRK_BRIDGE__.opener.openUrl(%r); 'asked'" % LINKS[5])
            s.wait_for_line(r"^\[nav\] did not open 'lrkmeet:join\?id=6' with Meet: another "
                            r"link's question is open$")
            wait_answerable(s, dialog)
            answer(s, dialog, "alt+o")
            wait_until(lambda: opened() == LINKS[1:2], 10, what="the application to get the link")
            # Always allow, then Open: remembered with the permission answers.
            click(s, web, LINKS[2])
            dialog = wait_for_dialog(s)
            wait_answerable(s, dialog)
            answer(s, dialog, "alt+a", "alt+o")
            wait_until(lambda: opened() == LINKS[1:3], 10, what="the second link")
            self.assertEqual(remembered(s), {WEB: {"open-links:lrkmeet": "allow"}})
            # A file: link and a scheme no application handles: refused, no question. The page
            # following an allowed scheme's link on its own opens nothing either. The next link
            # clicked opens without a question, after all three were refused.
            click(s, web, "file:///etc/hostname")
            click(s, web, "lrknone:x")
            s.wait_for_line(r"^\[nav\] refused 'lrknone:x' and did not open it")
            follow(web, LINKS[3])
            s.wait_for_line(r"^\[nav\] refused 'lrkmeet:\.\.\.' and did not open it: the page "
                            r"asked for it without a click")
            click(s, web, LINKS[4])
            wait_until(lambda: opened() == LINKS[1:3] + LINKS[4:5], 10,
                       what="the remembered scheme's link")
            self.assertEqual(dialogs(s), [])
            self.assertEqual(s.opened_urls(), [], "nothing else went to the desktop")

    def test_keys_typed_as_the_question_appears_do_not_answer_it(self):
        with Session("browser-app-link-keys") as s:
            opened = s.install_recording_handler("Meet", ["lrkmeet"])
            web = start_on(s, {"/lrk": page(LINK)})
            click(s, web, LINKS[0])
            # The user goes on typing as the question comes up: space ticks a box, Tab, Tab
            # reach Open, space presses it.
            for _ in range(20):
                s.key("space", "Tab", "Tab", "space")
                if dialogs(s):
                    break
            dialog = wait_for_dialog(s)
            s.key("space", "Tab", "Tab", "space", "space", "Tab", "Tab", "space")
            # After the delay a click on Open still opens the link, once; the keys did not tick
            # "Always allow" either.
            wait_answerable(s, dialog)
            g = s.window_geometry(dialog)
            s.x("xdotool", "mousemove", "--window", dialog, str(g["WIDTH"] * 3 // 4),
                str(g["HEIGHT"] - 15), "click", "1")
            wait_until(lambda: opened() == LINKS[0:1], 10, what="the application to get the link")
            self.assertEqual(remembered(s), {})
            self.assertEqual([l for l in s.larkfold_lines("[nav]")], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
