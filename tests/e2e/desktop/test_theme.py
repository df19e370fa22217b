"""Theme sync in the real window: "lrk:theme" recolours the window and its web view and sets the
chrome's light or dark look, which larkfold remembers for the next start; pages see the
desktop's own preference as their colour scheme, never the chrome's."""
import json
import os
import unittest

from larkfold_harness import Session, wait_until
from desktop_app import DesktopApp

STARTUP_BACKGROUND = (0x0F, 0x0F, 0x10)
LENGTH_ERROR = ("Invalid hex color length, must be either 3, 6 or 8, for example: #fff, "
                "#ffffff, or #ffffffff")


class Window:
    """The main window's centre, where only the web view's background shows."""

    def __init__(self, session):
        self.s = session
        g = session.window_geometry(session.window_id())
        self.centre = (g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)

    def colour(self):
        return self.s.pixel(*self.centre)

    def wait_colour(self, rgb):
        seen = []

        def shows():
            seen.append(self.colour())
            return seen[-1] == rgb

        try:
            wait_until(shows, 10, interval=0.2, what="the window to show %s" % (rgb,))
        except AssertionError as e:
            raise AssertionError("%s; it shows %s" % (e, seen[-1] if seen else None))


def schemes(app):
    return [r["dark"] for r in app.reports("scheme")]


def wait_scheme(app, count, dark):
    wait_until(lambda: len(schemes(app)) >= count, 10, what="colour scheme change %d" % count)
    if schemes(app)[count - 1] != dark:
        raise AssertionError("scheme changes %s, expected change %d to be %s"
                             % (schemes(app), count, dark))


def remembered(session):
    """The look larkfold remembers, or None."""
    path = os.path.join(os.path.dirname(session.state_file()), ".theme.json")
    try:
        with open(path) as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return None


def wait_remembered(session, look):
    wait_until(lambda: remembered(session) == look, 10, what="the look %s remembered" % look)


def theme_lines(session):
    return session.larkfold_lines("[theme]")


class ThemeSync(unittest.TestCase):
    def test_theme_event_sets_background_and_dark_preference(self):
        with Session("theme-apply") as s:
            app = DesktopApp(s)
            s.start()
            ready = app.wait_ready()
            self.assertEqual(ready["dark"], "false", "the page sees the light desktop")
            window = Window(s)
            window.wait_colour(STARTUP_BACKGROUND)

            # The web app's own call: a light theme on a colour of its choice.
            app.send_theme(json.dumps({"bg": "#112233", "dark": False}))
            window.wait_colour((0x11, 0x22, 0x33))
            wait_remembered(s, {"dark": False, "bg": "#112233ff"})

            # Three digits, white space, an extra key; the array form; dark with no colour,
            # which keeps the colour remembered before.
            cases = [
                ('{"bg": " #abc ", "dark": true, "accent": "#fff"}', (0xAA, 0xBB, 0xCC),
                 {"dark": True, "bg": "#aabbccff"}),
                ('["445566", false]', (0x44, 0x55, 0x66), {"dark": False, "bg": "#445566ff"}),
                ('{"dark": true}', (0x44, 0x55, 0x66), {"dark": True, "bg": "#445566ff"}),
                ('{"bg": null, "dark": false}', (0x44, 0x55, 0x66),
                 {"dark": False, "bg": "#445566ff"}),
            ]
            for payload, colour, look in cases:
                app.send_theme(payload, raw=True)
                wait_remembered(s, look)
                window.wait_colour(colour)
            self.assertEqual(theme_lines(s), [])
            self.assertEqual(schemes(app), [], "the page's colour scheme is the desktop's")

            # The next start opens in the remembered look, before the page says anything.
            s.activate_action("quit")
            self.assertEqual(s.larkfold.wait(10), 0)
            s.start()
            Window(s).wait_colour((0x44, 0x55, 0x66))

    def test_the_page_sees_the_desktops_preference_whatever_the_chrome(self):
        # (GTK's setting on this desktop, the page's prefers-color-scheme: dark)
        for prefer_dark, dark in [("false", "false"), ("true", "true")]:
            with Session("theme-desktop-" + prefer_dark) as s:
                s.write_gtk_settings({"gtk-application-prefer-dark-theme": prefer_dark})
                app = DesktopApp(s)
                s.start()
                self.assertEqual(app.wait_ready()["dark"], dark)
                # The page's own look changes the chrome, not what the page is told.
                app.send_theme(json.dumps({"dark": dark != "true"}))
                wait_remembered(s, {"dark": dark != "true"})
                self.assertEqual(schemes(app), [])

    def test_invalid_bg_is_logged_and_the_theme_still_applies(self):
        with Session("theme-invalid-bg") as s:
            app = DesktopApp(s)
            s.start()
            app.wait_ready()
            window = Window(s)
            window.wait_colour(STARTUP_BACKGROUND)

            app.send_theme('{"bg": "#12345", "dark": false}', raw=True)
            s.wait_for_line(r"^\[theme\] invalid bg")
            wait_remembered(s, {"dark": False})
            app.send_theme('{"bg": " 12345g", "dark": true}', raw=True)
            wait_remembered(s, {"dark": True})
            s.wait_for_line(r"^\[theme\] invalid bg ' 12345g'")
            self.assertEqual(theme_lines(s), [
                "[theme] invalid bg '#12345': " + LENGTH_ERROR,
                "[theme] invalid bg ' 12345g': invalid digit found in string",
            ])
            self.assertEqual(window.colour(), STARTUP_BACKGROUND)

    def test_malformed_payload_changes_nothing(self):
        with Session("theme-malformed") as s:
            app = DesktopApp(s)
            s.start()
            app.wait_ready()
            window = Window(s)
            window.wait_colour(STARTUP_BACKGROUND)

            for payload in ['{"bg": "#ff0000"}',
                            '{"bg": "#ff0000", "dark": false, "dark": false}',
                            'null',
                            '"#ff0000"']:
                app.send_theme(payload, raw=True)
            wait_until(lambda: len(theme_lines(s)) >= 4, 10, what="four [theme] lines")
            lines = theme_lines(s)
            self.assertEqual(lines[0],
                             "[theme] malformed lrk:theme payload: missing field `dark`")
            self.assertEqual(lines[1],
                             "[theme] malformed lrk:theme payload: duplicate field `dark`")
            for line in lines:
                self.assertTrue(line.startswith("[theme] malformed lrk:theme payload: "), line)
            # A change larkfold made would have reached the page before its round trip ends.
            app.round_trip()
            self.assertEqual(window.colour(), STARTUP_BACKGROUND)
            self.assertEqual(schemes(app), [], "the theme must not change")


if __name__ == "__main__":
    unittest.main(verbosity=2)
