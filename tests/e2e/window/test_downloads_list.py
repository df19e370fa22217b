"""The downloads list keeps this run's finished downloads, each with Open and Show in Folder."""
import os
import unittest

from larkfold_harness import Answer, Session, wait_until
from window_pages import click_page, focus, start

REPORT = Answer(200, b"report", "application/octet-stream",
                headers={"Content-Disposition": 'attachment; filename="report.bin"'})


class DownloadsList(unittest.TestCase):
    def test_a_finished_download_stays_in_the_list(self):
        with Session("window-downloads-list") as s:
            # Folders open with the recorder, so that Show in Folder can be seen.
            apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
            with open(os.path.join(apps, "lrk-folders.desktop"), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Folders\nExec=%s %%u\n"
                        "MimeType=inode/directory;\nNoDisplay=true\n" % s._recorder)
            with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "a") as f:
                f.write("inode/directory=lrk-folders.desktop\n")
            app, window = start(s, routes={"/big": REPORT})
            click_page(s, window, 300, 320)
            s.wait_for_line(r"^\[download\] finished 'report.bin'", 15)
            # Shift+Ctrl+Y opens the list at the finished download's last button.
            focus(s, window)
            s.key("shift+ctrl+y")
            # The key reaches the page first and comes back to larkfold unhandled: once the page
            # has seen it and larkfold's loop has answered after that, the list is open.
            app.wait_key("ctrl+shift+y")
            s.main_loop_barrier()
            s.key("Return")
            # The desktop hands a local folder to its handler as a path.
            folder = os.path.join(s.home, "Downloads")
            wait_until(lambda: folder in s.opened_urls(), 10,
                       what="Show in Folder to open the folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
