"""The application menu in the real window: its keys with the menu closed (Ctrl+Q, Ctrl+R,
Ctrl+comma, F11, Ctrl+W), F10 and the menu button, "Check for Updates…" against the local update
server, and a larkfold: link inside the page, which is a deep link of the running instance."""
import json
import os
import unittest

from larkfold_harness import Answer, Session, wait_until

DEEP_LINK = "larkfold://open/item?id=7"

PAGE = """<!doctype html><meta charset="utf-8"><title>app</title>
<body style="margin:0;background:#222">
<a id="deep" href="%s" style="position:fixed;left:100px;top:200px;width:300px;height:40px;
   display:block;background:#555;color:#fff">deep link</a>
<input id="field" style="position:fixed;left:100px;top:300px;width:300px;height:30px">
<script>
"use strict";
var B = window.__LRK_BRIDGE__;
function report(fields) {
  return fetch("/report?" + new URLSearchParams(fields), {cache: "no-store"});
}
var field = document.getElementById("field");
field.addEventListener("input", function () { report({why: "field", value: field.value}); });
Promise.all([
  B.event.listen("lrk:navigate", function (event) {
    report({why: "navigate", payload: JSON.stringify(event.payload)});
  }),
  B.deepLink.onOpenUrl(function (urls) {
    report({why: "deep-link", urls: JSON.stringify(urls)});
  }),
]).then(function () { report({why: "ready"}); },
        function (error) { report({why: "listen-failed", error: String(error)}); });
</script>""" % DEEP_LINK


class App:
    """The web app's origin with the page above; `/desktop/latest.json` says 0.3.0 is the
    newest version, which is the running one."""

    def __init__(self, session):
        manifest = {"version": "0.3.0", "notes": "", "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {"linux-x86_64-app": {
                        "url": "https://larkfold.app/desktop/none.tar.gz", "signature": "x"}}}
        self.origin = session.origin(routes={
            "/manifest.webmanifest": Answer(200, "{}", "application/json"),
            "/lrk": Answer(200, PAGE),
            "/desktop/latest.json": Answer(200, json.dumps(manifest), "application/json"),
        })

    def reports(self, why):
        return [r for r in self.origin.reports() if r.get("why") == why]

    def wait_ready(self, count=1):
        wait_until(lambda: len(self.reports("ready")) >= count or self.reports("listen-failed"),
                   20, what="the page to listen")
        self.assertions()

    def assertions(self):
        failed = self.reports("listen-failed")
        if failed:
            raise AssertionError("listen failed: %s" % failed)


def focus(s, window):
    s.x("xdotool", "windowactivate", "--sync", window, check=False)
    wait_until(lambda: s.active_window() == window, 5, what="the window to have the focus")


def start_focused(s):
    """Starts larkfold on the test page and focuses its window: (page, window, process)."""
    app = App(s)
    process = s.start()
    app.wait_ready()
    window = s.window_id()
    focus(s, window)
    return app, window, process


def click_page(s, window, x, y):
    g = s.window_geometry(window)
    s.click(g["X"] + x, g["Y"] + y)


def dialogs(s):
    return s.dialogs()


class MenuKeys(unittest.TestCase):
    def test_keys_with_the_menu_closed(self):
        with Session("menu-keys") as s:
            app, window, process = start_focused(s)

            # F11 enters full screen and leaves it again.
            s.key("F11")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in s.wm_state(window), 5,
                       what="full screen")
            s.key("F11")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in s.wm_state(window), 5,
                       what="full screen to end")

            # Ctrl+R reloads the page shown.
            s.key("ctrl+r")
            app.wait_ready(count=2)

            # Ctrl+W hides the window, like the close button; the page stays alive.
            s.key("ctrl+w")
            wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")
            self.assertIsNone(process.poll())

            # A hidden window gets no key presses on this desktop; the desktop reaches the
            # running application's menu items as its actions. Reload keeps the window hidden.
            s.activate_action("item-reload")
            app.wait_ready(count=3)
            s.main_loop_barrier()
            self.assertFalse(s.is_viewable(window), "reload does not show the window")
            self.assertEqual(app.reports("navigate"), [])

            # Settings shows the window and the page is asked to open its settings.
            s.activate_action("item-settings")
            wait_until(lambda: s.is_viewable(window), 5, what="the window to show")
            wait_until(lambda: app.reports("navigate"), 10, what="lrk:navigate")
            # Ctrl+comma does the same from the keyboard.
            focus(s, window)
            s.key("ctrl+comma")
            wait_until(lambda: len(app.reports("navigate")) == 2, 10, what="lrk:navigate again")
            self.assertEqual([json.loads(r["payload"]) for r in app.reports("navigate")],
                             [{"path": "/settings"}] * 2)
            self.assertEqual(len(app.reports("ready")), 3, "settings does not reload")

            # Ctrl+Q quits with status 0 and leaves the window's state behind.
            s.key("ctrl+q")
            self.assertEqual(process.wait(10), 0)
            with open(s.state_file()) as f:
                self.assertEqual(list(json.load(f)), ["main"])
            self.assertEqual(s.event_lines(), [])

    def test_f10_opens_the_menu_and_check_for_updates_says_up_to_date(self):
        with Session("menu-updates") as s:
            app, window, _ = start_focused(s)
            # F10 opens the menu with its first submenu ("larkfold") selected; Right enters it
            # at "About larkfold", Down skips the separator to "Check for Updates…".
            s.key("F10")
            wait_until(lambda: s.popups("POPUP_MENU"), 5, what="the menu to open")
            s.key("Right", "Down", "Return")
            dialog = wait_until(lambda: dialogs(s), 15, what="the up-to-date dialog")[0]
            self.assertTrue(app.origin.requests_to("/desktop/latest.json"))
            s.x("xdotool", "windowactivate", "--sync", dialog, check=False)
            s.key("Return")
            wait_until(lambda: not s.is_viewable(dialog), 5, what="the dialog to close")
            self.assertEqual([l for l in s.larkfold_lines() if l.startswith("[updater]")], [])
            # About larkfold: the desktop's about dialog, named after the application.
            s.activate_action("about")
            about = s.window_id("^About larkfold$", timeout=10)
            s.x("xdotool", "windowactivate", "--sync", about, check=False)
            s.key("Escape")
            wait_until(lambda: not s.is_viewable(about), 5, what="the about dialog to close")

    def test_a_larkfold_link_in_the_page_is_a_deep_link_of_this_instance(self):
        with Session("menu-deep-link") as s:
            app, window, _ = start_focused(s)
            click_page(s, window, 250, 220)
            wait_until(lambda: app.reports("deep-link"), 10, what="the deep-link event")
            self.assertEqual([json.loads(r["urls"]) for r in app.reports("deep-link")],
                             [[DEEP_LINK]])
            # The click's navigation was decided before the deep-link event was sent.
            self.assertEqual(s.opened_urls(), [], "nothing is handed to the desktop")
            self.assertEqual(len(app.reports("ready")), 1, "the page did not navigate")
            self.assertEqual([l for l in s.larkfold_lines() if l.startswith("[nav]")], [])

    def test_edit_keys_act_on_the_focused_page(self):
        with Session("menu-edit") as s:
            app, window, _ = start_focused(s)
            click_page(s, window, 250, 315)
            s.x("xdotool", "type", "--delay", "20", "hello")
            wait_until(lambda: [r for r in app.reports("field") if r["value"] == "hello"], 10,
                       what="the typed text")

            def value_becomes(text):
                wait_until(lambda: app.reports("field")[-1]["value"] == text, 10,
                           what="the field to read %r" % text)

            # Select All and Cut empty the field, Paste brings the text back, Undo takes the
            # paste away again and Redo repeats it.
            s.key("ctrl+a", "ctrl+x")
            value_becomes("")
            s.key("ctrl+v")
            value_becomes("hello")
            s.key("ctrl+v")
            value_becomes("hellohello")
            s.key("ctrl+z")
            value_becomes("hello")
            s.key("ctrl+shift+z")
            value_becomes("hellohello")


if __name__ == "__main__":
    unittest.main(verbosity=2)
