"""Zoom, find, print and file pickers: Ctrl+plus zooms the page and the level survives a
restart; Ctrl+F finds text on the page; Ctrl+P opens the print dialog, whose print to a file is
named after the page in the download folder; a file input opens the file chooser and the chosen
file reaches the page."""
import fcntl
import json
import os
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import choose_file, focus_window, lines, page, run, start_on, wait_for_load


class View(unittest.TestCase):
    def test_zoom_survives_a_restart_and_find_selects_the_text(self):
        with Session("browser-view") as s:
            text = "<p style='margin-top:200px'>a haystack with one needle in it</p>"
            web = start_on(s, {"/lrk": page(text)})
            width = int(run(web, "window.innerWidth"))
            focus_window(s)
            s.key("ctrl+plus")
            s.key("ctrl+plus")

            def zoomed_twice():
                # Both steps, 1.25: the first one alone may be seen on the way.
                zoomed = int(run(web, "window.innerWidth"))
                return abs(width / zoomed - 1.25) < 0.03 and zoomed
            zoomed = wait_until(zoomed_twice, 10, what="the page to zoom by two steps")

            # Ctrl+F, the text, Enter: the match is selected in the page.
            s.key("ctrl+f")
            # The find bar's entry has the keyboard once the page has lost it.
            wait_until(lambda: run(web, "String(document.hasFocus())") == "false", 10,
                       what="the find bar to take the focus")
            s.x("xdotool", "type", "--delay", "50", "needle")
            s.key("Return")
            wait_until(lambda: run(web, "String(window.getSelection())") == "needle", 10,
                       what="the match to be selected")
            s.key("Escape")

            # Ctrl+P: the system print dialog; Escape closes it.
            s.key("ctrl+p")
            printing = s.window_id("^Print$", timeout=10)
            s.x("xdotool", "windowactivate", "--sync", printing, check=False)
            s.key("Escape")
            wait_until(lambda: not s.is_viewable(printing), 5, what="the print dialog to close")

            # A file input: the file chooser, with the page's accept types; the chosen file
            # reaches the page.
            chosen = os.path.join(s.home, "notes.txt")
            with open(chosen, "w") as f:
                f.write("notes")
            run(web, "var i = document.createElement('input'); i.type = 'file';"
                     " i.accept = '.txt,text/plain'; i.id = 'pick';"
                     " i.style = 'position:fixed;left:0;top:0;width:100%;height:100%;opacity:0';"
                     " i.onchange = function () { report({event: 'picked', name: i.files[0].name,"
                     " size: String(i.files[0].size)}); }; document.body.appendChild(i); 'ok'")
            window = focus_window(s)
            g = s.window_geometry(window)
            s.click(g["X"] + 300, g["Y"] + 300)
            choose_file(s, chosen)
            picked = wait_until(lambda: [r for r in web.reports() if r.get("event") == "picked"],
                                10, what="the chosen file")
            self.assertEqual(picked[0], {"event": "picked", "name": "notes.txt", "size": "5"})

            # The context menu of a link off the allowlist offers to open it in the browser
            # (its first item).
            run(web, "document.getElementById('pick').remove();"
                     " var a = document.createElement('a'); a.href = 'https://example.org/docs';"
                     " a.textContent = 'docs'; a.style = 'position:fixed;left:0;top:0;"
                     "width:100%;height:100%;display:block'; document.body.appendChild(a); 'ok'")
            focus_window(s)
            s.click(g["X"] + 300, g["Y"] + 300, button=3)
            wait_until(lambda: s.popups("POPUP_MENU"), 10, what="the link's context menu")
            s.key("Down")
            s.key("Return")
            wait_until(lambda: "https://example.org/docs" in s.opened_urls(), 10,
                       what="the link to open in the browser")

            # A restart keeps the level.
            s.larkfold.terminate()
            s.larkfold.wait(10)
            s.start()
            reload = wait_for_load(web, "/lrk", count=2)
            self.assertEqual(int(reload["width"]), zoomed)

    def test_zoom_while_another_process_holds_the_lock(self):
        with Session("browser-view-lock") as s:
            web = start_on(s, {"/lrk": page()})
            width = int(run(web, "window.innerWidth"))
            # Another process of the user holds the lock on larkfold's configuration folder.
            folder = os.path.join(s.env["XDG_CONFIG_HOME"], "app.larkfold.desktop")
            saved = os.path.join(folder, "zoom.json")
            os.makedirs(folder, exist_ok=True)
            holder = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
            self.addCleanup(os.close, holder)
            fcntl.flock(holder, fcntl.LOCK_EX)

            # Two steps in: the window zooms and keeps answering while the saves wait.
            focus_window(s)
            s.key("ctrl+plus")
            s.key("ctrl+plus")
            wait_until(lambda: int(run(web, "window.innerWidth")) < width - 50, 10,
                       what="the page to zoom")
            s.main_loop_barrier(timeout=5)
            self.assertEqual(lines(s, "[browser]"),
                             ["[browser] saving %s waits: another process holds the lock on its "
                              "folder" % saved])
            self.assertFalse(os.path.exists(saved))

            # Once the lock is free the newest level is saved, and a restart keeps it.
            fcntl.flock(holder, fcntl.LOCK_UN)
            def saved_level():
                try:
                    with open(saved) as f:
                        return json.load(f)["level"]
                except FileNotFoundError:
                    return None
            level = wait_until(saved_level, 10, what="the zoom level to be saved")
            self.assertEqual(level, 1.25)
            zoomed = int(run(web, "window.innerWidth"))
            s.larkfold.terminate()
            s.larkfold.wait(10)
            s.start()
            self.assertEqual(int(wait_for_load(web, "/lrk", count=2)["width"]), zoomed)

            # A change still waiting when larkfold quits gets a last short try; a holder that
            # keeps the lock longer costs that change, which a line says, and never the quit.
            fcntl.flock(holder, fcntl.LOCK_EX)
            focus_window(s)
            s.key("ctrl+minus")
            wait_until(lambda: len(lines(s, "[browser]")) == 2, 10, what="the save to wait")
            s.key("ctrl+q")
            self.assertEqual(s.larkfold.wait(15), 0)
            self.assertEqual(lines(s, "[browser]")[1:],
                             ["[browser] saving %s waits: another process holds the lock on its "
                              "folder" % saved,
                              "[browser] could not save %s: another process kept the lock on its "
                              "folder" % saved])
            self.assertEqual(saved_level(), 1.25)


def printed(path):
    """Whether `path` holds a whole PDF document (the print job writes it a while after the
    dialog closes)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return False
    return data.startswith(b"%PDF") and b"%%EOF" in data[-64:]


def print_to_file(session):
    """Answers the open print dialog: its printer list takes the keyboard, "Print to File" (the
    only printer here) is chosen and Enter prints. The list fills in as the dialog's printer
    sources report, so the choice and Enter go again until the dialog closes."""
    dialog = session.window_id("^Print$", timeout=15)
    session.x("xdotool", "windowactivate", "--sync", dialog, check=False)
    session.key("Tab")

    def printing():
        session.key("Down")
        session.key("Return")
        session.main_loop_barrier()
        return not session.is_viewable(dialog)
    wait_until(printing, 15, what="the print dialog to print")


class Print(unittest.TestCase):
    def test_a_print_to_a_file_is_named_after_the_page_and_overwrites_nothing(self):
        with Session("browser-print") as s:
            # A title that names a folder if read as a path.
            web = start_on(s, {"/lrk": page("entry", title="Weekly plan: Q3/Q4")})
            downloads = os.path.join(s.home, "Downloads")
            os.makedirs(downloads)
            mine = os.path.join(downloads, "Weekly plan: Q3_Q4.pdf")
            with open(mine, "w") as f:
                f.write("mine")

            # Ctrl+P, then the page's own window.print(): each proposes a name that nothing
            # holds yet.
            focus_window(s)
            s.key("ctrl+p")
            print_to_file(s)
            first = os.path.join(downloads, "Weekly plan: Q3_Q4 (1).pdf")
            wait_until(lambda: printed(first), 30, what="the printed file")
            run(web, "setTimeout(function () { window.print(); }, 0); 'printing'")
            print_to_file(s)
            second = os.path.join(downloads, "Weekly plan: Q3_Q4 (2).pdf")
            wait_until(lambda: printed(second), 30, what="the page's printed file")

            with open(mine) as f:
                self.assertEqual(f.read(), "mine")
            self.assertEqual(sorted(os.listdir(downloads)),
                             sorted(os.path.basename(p) for p in (mine, first, second)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
