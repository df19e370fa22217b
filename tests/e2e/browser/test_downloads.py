"""Downloads: saved in the user's download folder with the page's bytes under a safe name,
never over an existing file, nothing left behind by a failed or cancelled one, and refused for
pages and addresses off the product's origins."""
import os
import time
import unittest

from larkfold_harness import Session, wait_until
from browser_pages import (PLAIN, WEB, attachment, click_link, focus_window, lines, loads, page,
                           run, serve, start_on, wait_for_load)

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
            wait_until(lambda: "big.bin.part" in self.files(s), 10, what="the partial file")
            focus_window(s)
            s.key("shift+ctrl+y")
            time.sleep(0.5)
            s.key("Return")
            s.wait_for_line(r"^\[download\] failed 'big.bin': cancelled$", 10)
            time.sleep(0.5)
            self.assertEqual(self.files(s), ["bashrc", "report (1).pdf", "report.pdf"])
            self.assertEqual(len(lines(s, "[download] started")), 5)

    def test_downloads_off_the_product_origins_are_refused(self):
        with Session("browser-downloads-refused") as s:
            plain = serve(s, {"/plain": page("plain page"),
                              "/files/x": attachment(b"plain", "x.bin")}, port=8080, tls=False)
            web = start_on(s, {"/lrk": page("downloads")})
            # An address off the product's origins, from a product page.
            click_link(web, PLAIN + "/files/x", download=False)
            s.wait_for_line(r"^\[download\] refused http://app\.[^ ]+/files/x: ", 15)
            # A page off the product's origins (http on an allowed host).
            run(web, "location.href = %r; 'going'" % (PLAIN + "/plain"))
            wait_for_load(plain, "/plain")
            click_link(plain, "/files/x")
            wait_until(lambda: len(lines(s, "[download] refused")) >= 2, 15,
                       what="the second refusal")
            time.sleep(1)
            self.assertEqual(self.files(s), [])
            self.assertEqual(lines(s, "[download] started"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
