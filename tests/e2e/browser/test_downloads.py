"""Downloads: saved in the user's download folder with the page's bytes under a safe name,
never over an existing file, nothing left behind by a failed or cancelled one, and refused for
pages and addresses off the product's origins."""
import os
import threading
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import (PLAIN, WEB, attachment, click_link, focus_window, lines, loads, navigate,
                           page, run, serve, start_on, wait_for_load)

REPORT = bytes(range(256)) * 40  # 10 KiB that no text conversion leaves alone
BIG = b"x" * (4 * 1024 * 1024)


class Downloads(unittest.TestCase):
    def folder(self, s):
        return os.path.join(s.home, "Downloads")

    def files(self, s):
        try:
            return sorted(os.listdir(self.folder(s)))
        except FileNotFoundError:
            return []

    def test_downloads_land_in_the_folder_and_failures_leave_nothing(self):
        with Session("browser-downloads") as s:
            notifications = s.notification_server()
            web = start_on(s, {
                "/lrk": page("downloads"),
                "/files/report": attachment(REPORT, "report.pdf"),
                "/files/sneaky": attachment(b"sneaky", "../../.bashrc"),
                "/files/broken": attachment(BIG, "broken.bin", drop_after=65536),
                "/files/big": attachment(BIG, "big.bin", stall_after=65536),
            })
            # A download lands with the right bytes and name; a second one is not written
            # over the first.
            click_link(web, "/files/report")
            s.wait_for_line(r"^\[download\] finished 'report.pdf' \(10240 bytes\)$", 15)
            click_link(web, "/files/report")
            s.wait_for_line(r"^\[download\] finished 'report \(1\).pdf' \(10240 bytes\)$", 15)
            for name in ("report.pdf", "report (1).pdf"):
                with open(os.path.join(self.folder(s), name), "rb") as f:
                    self.assertEqual(f.read(), REPORT, name)
            # Each finished download offers to open the file or its folder.
            shown = wait_until(lambda: len(notifications.calls()) >= 2 and notifications.calls(),
                               10, what="the notifications")
            self.assertEqual([(n["summary"], n["body"]) for n in shown],
                             [("Download finished", "report.pdf"),
                              ("Download finished", "report (1).pdf")])
            self.assertIn("Open", shown[0]["actions"])
            self.assertIn("Show in Folder", shown[0]["actions"])

            # The server's name cannot choose a folder or hide the file.
            click_link(web, "/files/sneaky")
            s.wait_for_line(r"^\[download\] finished 'bashrc' \(6 bytes\)$", 15)
            self.assertFalse(os.path.exists(os.path.join(s.home, ".bashrc")))

            # A download whose connection breaks leaves nothing.
            click_link(web, "/files/broken")
            s.wait_for_line(r"^\[download\] failed 'broken.bin': ", 20)

            # A cancelled one leaves nothing: Shift+Ctrl+Y opens the list, Enter cancels.
            click_link(web, "/files/big")
            s.wait_for_line(r"^\[download\] started 'big.bin' from https://", 15)
            wait_until(lambda: self.scratch(s), 10, what="the private folder")
            focus_window(s)
            s.key("shift+ctrl+y")
            # The list has the keyboard once the page has lost it.
            wait_until(lambda: run(web, "String(document.hasFocus())") == "false", 10,
                       what="the list of downloads to take the focus")
            s.key("Return")
            s.wait_for_line(r"^\[download\] failed 'big.bin': cancelled$", 10)
            wait_until(lambda: self.files(s) == ["bashrc", "report (1).pdf", "report.pdf"], 10,
                       what="the partial file to go")
            self.assertEqual(len(lines(s, "[download] started")), 5)

    def scratch(self, s):
        """The private folders the downloads are written in, by their contents."""
        return {name: sorted(os.listdir(os.path.join(self.folder(s), name)))
                for name in self.files(s) if name.startswith(".larkfold-")}

    def test_links_planted_in_the_download_folder_are_never_written_through(self):
        with Session("browser-downloads-planted") as s:
            resume = threading.Event()
            web = start_on(s, {
                "/lrk": page("downloads"),
                "/files/planted": attachment(REPORT, "planted.bin"),
                "/files/race": attachment(REPORT, "race.bin", stall_after=1024, resume=resume),
            })
            folder = self.folder(s)
            os.makedirs(folder)
            notes = os.path.join(s.home, "notes.txt")
            with open(notes, "w") as f:
                f.write("the user's own notes")
            # Links at the names a download used to be written through (to a file of the
            # user's, and to one that does not exist yet), and a dangling one at the file's own
            # name (a rename over it would replace it).
            os.symlink(notes, os.path.join(folder, "planted.bin.part.wkdownload"))
            os.symlink(os.path.join(s.home, "keys.txt"), os.path.join(folder, "planted.bin.part"))
            os.symlink(os.path.join(s.home, "nowhere"), os.path.join(folder, "planted.bin"))
            click_link(web, "/files/planted")
            s.wait_for_line(r"^\[download\] finished 'planted \(1\).bin' \(10240 bytes\)$", 15)

            # A link that appears at the chosen name while the download runs.
            click_link(web, "/files/race")
            s.wait_for_line(r"^\[download\] started 'race.bin' from https://", 15)
            scratch = wait_until(lambda: self.scratch(s), 10, what="the private folder")
            path = os.path.join(folder, next(iter(scratch)))
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o700)
            os.symlink(os.path.join(s.home, "nowhere"), os.path.join(folder, "race.bin"))
            resume.set()
            s.wait_for_line(r"^\[download\] finished 'race \(1\).bin' \(10240 bytes\)$", 15)

            for name in ("planted (1).bin", "race (1).bin"):
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(f.read(), REPORT, name)
            with open(notes) as f:
                self.assertEqual(f.read(), "the user's own notes")
            for name in ("nowhere", "keys.txt"):
                self.assertFalse(os.path.lexists(os.path.join(s.home, name)), name)
            for name in ("planted.bin", "race.bin"):
                self.assertEqual(os.readlink(os.path.join(folder, name)),
                                 os.path.join(s.home, "nowhere"))
            # Nothing else is left: no private folder, no partial or backup file.
            self.assertEqual(self.files(s), ["planted (1).bin", "planted.bin", "planted.bin.part",
                                             "planted.bin.part.wkdownload", "race (1).bin",
                                             "race.bin"])

    def test_downloads_off_the_product_origins_are_refused(self):
        with Session("browser-downloads-refused") as s:
            plain = serve(s, {"/plain": page("plain page"),
                              "/files/x": attachment(b"plain", "x.bin")}, port=8080, tls=False)
            web = start_on(s, {"/lrk": page("downloads")})
            # An address off the product's origins, from a product page.
            click_link(web, PLAIN + "/files/x", download=False)
            s.wait_for_line(r"^\[download\] refused http://app\.[^ ]+/files/x: ", 15)
            # A page off the product's origins (http on an allowed host).
            navigate(web, PLAIN + "/plain")
            wait_for_load(plain, "/plain")
            click_link(plain, "/files/x")
            wait_until(lambda: len(lines(s, "[download] refused")) >= 2, 15,
                       what="the second refusal")
            # A refusal is the download's decision: nothing was written for it.
            self.assertEqual(self.files(s), [])
            self.assertEqual(lines(s, "[download] started"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
