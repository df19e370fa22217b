"""The window tests' pages, for the tests of this folder."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from window_pages import App, click_page, start  # noqa: E402,F401
