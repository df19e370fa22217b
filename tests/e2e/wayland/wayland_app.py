"""What the Wayland tests share: the web app page of the desktop tests (it reports "ready",
each "lrk:capture" and each theme payload it sends) and colour counts on compositor
screenshots."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

from desktop_app import DesktopApp  # noqa: E402  (the page of the desktop tests)
from larkfold_harness import Answer  # noqa: E402

SPLASH = "#0f0f10"


def share_of_colour(session, colour, name="share"):
    """The share (0..1) of the screen that shows `colour`, from a compositor screenshot."""
    path = session.screenshot(os.path.join(session.dir, name + ".png"))
    out = subprocess.run(["convert", path, "-alpha", "off", "-fuzz", "2%", "-fill", "white",
                          "-opaque", colour, "-fill", "black", "+opaque", "white",
                          "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True).stdout
    return float(out or 0)


def app_with_slow_probe(session, delay):
    """The web app, whose manifest (the splash page's probe) answers after `delay` seconds, so
    that the splash stays on screen that long."""
    app = DesktopApp(session)
    app.origin.routes["/manifest.webmanifest"] = Answer(200, "{}", "application/manifest+json",
                                                        delay=delay)
    return app
