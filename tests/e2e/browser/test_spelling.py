"""Spelling: the dictionaries load in the first pause in typing into a page. A window nobody
has typed in has not loaded them; once a key has reached the page and typing has paused, they
are loaded in larkfold's own process (WebKit checks spelling there, through enchant)."""
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import focus_window, page, run, start_on

# enchant loads its dictionary providers (hunspell's and others) from this folder when the
# first dictionary is asked for.
PROVIDERS = "/enchant-2/"


def dictionaries_loaded(session):
    with open("/proc/%d/maps" % session.larkfold.pid) as f:
        return PROVIDERS in f.read()


class Spelling(unittest.TestCase):
    def test_the_dictionaries_load_after_typing_pauses(self):
        with Session("browser-spelling") as s:
            web = start_on(s, {"/lrk": page("<textarea id='note'></textarea>")})
            focus_window(s)
            self.assertEqual(run(web, "document.getElementById('note').focus();"
                                      " String(document.activeElement.id)"), "note")
            s.main_loop_barrier()
            self.assertFalse(dictionaries_loaded(s))

            s.x("xdotool", "type", "--delay", "50", "teh")
            wait_until(lambda: run(web, "document.getElementById('note').value") == "teh", 10,
                       what="the keys to reach the page")
            wait_until(lambda: dictionaries_loaded(s), 15, what="the dictionaries to load")


if __name__ == "__main__":
    unittest.main()
