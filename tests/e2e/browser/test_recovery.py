"""Recovery: a killed web process reloads the last allowed page and says so in a quiet line over
it, at most three times a minute; a navigation that fails for want of a network after the app
has loaded shows the offline notice, whose retry loads the page once the network is back."""
import os
import signal
import unittest

from larkfold_harness import Answer, Session, wait_until
from browser_pages import (WEB, focus_window, lines, loads, page, run, serve, start_on,
                           wait_for_load, web_processes)


def reload_note_place(session):
    """Where the line that says the page was reloaded is drawn, on the screen: over the top
    middle of the page, below the title strip (the test page is dark, with its text at the
    left)."""
    g = session.window_geometry(session.window_id())
    return g["X"] + g["WIDTH"] // 2 - 150, g["Y"] + 36, 300, 36


class Recovery(unittest.TestCase):
    def test_a_killed_web_process_reloads_the_page(self):
        with Session("browser-crash") as s:
            web = start_on(s, {"/lrk": page("entry")})
            note = reload_note_place(s)
            self.assertFalse(s.light_drawn(*note))
            for attempt in range(1, 4):
                processes = wait_until(lambda: web_processes(s), 10, what="a web process")
                for pid in processes:
                    os.kill(pid, signal.SIGKILL)
                if attempt == 1:
                    # Said in one quiet line over the page, not in a dialog.
                    wait_until(lambda: s.light_drawn(*note), 10, what="the reload note")
                    self.assertEqual(s.dialogs(), [])
                wait_for_load(web, "/lrk", count=1 + attempt, timeout=20)
            self.assertEqual(len(lines(s, "[web] the web process")), 3)
            self.assertRegex(lines(s, "[web]")[0],
                             r"^\[web\] the web process (crashed|was terminated); reloading "
                             r"https://[^ ]+/lrk$")
            # The fourth time within a minute: no reload, the failure notice instead.
            for pid in wait_until(lambda: web_processes(s), 10, what="a web process"):
                os.kill(pid, signal.SIGKILL)
            s.wait_for_line(r"^\[web\] the web process .* again; it ended more than three times "
                            r"in a minute", 10)
            # The line is written in place of the reload: no load follows it, and the notice
            # takes the place of the quiet line.
            self.assertEqual(len(loads(web, "/lrk")), 4)
            wait_until(lambda: not s.light_drawn(*note), 10, what="the reload note to go")
            # Its retry loads the page. The notice takes the key once it is shown, which nothing
            # outside the page reports: the key goes again until the page loads (a key that
            # reaches the page itself does nothing there).
            def retried():
                focus_window(s)
                s.key("Return")
                try:
                    return wait_for_load(web, "/lrk", count=5, timeout=5)
                except AssertionError:
                    return None
            wait_until(retried, 45, what="the retry to load the page")
            self.assertEqual(len(loads(web, "/lrk")), 5)

    def test_a_failed_navigation_after_load_shows_the_offline_notice(self):
        with Session("browser-offline") as s:
            routes = {"/lrk": page("entry"), "/next": page("next")}
            web = start_on(s, routes)
            # The page moves on as soon as its origin has gone away.
            run(web, "(function watch() { fetch('/report?event=watch', {cache: 'no-store'}).then("
                     "function () { setTimeout(watch, 100); },"
                     " function () { location.href = '/next'; }); })(); 'watching'")
            web.stop()
            s.wait_for_line(r"^\[web\] could not load https://[^ ]+/next: .*; showing the "
                                   r"offline notice$", 20)
            self.assertNotIn("/next", [r["page"] for r in loads(web)])
            # The server is back: the notice loads the page by itself (its first look is two
            # seconds after it appeared).
            again = serve(s, routes)
            wait_for_load(again, "/next", timeout=30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
