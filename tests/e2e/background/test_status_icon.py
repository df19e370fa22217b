"""The status icon: without a StatusNotifierWatcher on the bus (plain GNOME) larkfold registers
nothing and says nothing; once one appears the icon registers with it, and its menu's items
("Show larkfold", "Capture", "Quit") and a click on the icon act."""
import os
import re
import sys
import unittest

from larkfold_harness import Session, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_app import DesktopApp  # noqa: E402

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def hide(s, window):
    s.x("xdotool", "windowactivate", "--sync", window, check=False)
    s.key("ctrl+w")
    wait_until(lambda: not s.is_viewable(window), 5, what="the window to hide")


class StatusIcon(unittest.TestCase):
    def test_registers_with_a_watcher_and_its_items_act(self):
        with Session("status-icon") as s:
            app = DesktopApp(s)
            s.start()
            app.wait_ready()
            window = s.window_id()
            s.main_loop_barrier()
            names = s.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.ListNames")
            self.assertNotIn(ITEM, names, "no status area, no icon")
            self.assertEqual([l for l in s.stderr_lines()
                              if "status-icon" in l or "StatusNotifier" in l], [])

            # A status area appears: the icon registers with it under a name of its own.
            record = s.status_watcher()
            (registered,) = wait_until(lambda: s.records(record, "RegisterStatusNotifierItem"),
                                       10, what="the icon to register")
            service = registered["service"]
            self.assertRegex(service, r"^org\.kde\.StatusNotifierItem-%d-\d+$" % s.larkfold.pid)

            def get(path, interface, name):
                return s.bus_call(service, path, "org.freedesktop.DBus.Properties.Get",
                                  interface, name).strip()

            self.assertEqual(get("/StatusNotifierItem", ITEM, "Title"), "(<'larkfold'>,)")
            self.assertEqual(get("/StatusNotifierItem", ITEM, "IconName"),
                             "(<'app.larkfold.desktop'>,)")
            self.assertEqual(get("/StatusNotifierItem", ITEM, "Menu"),
                             "(<objectpath '/MenuBar'>,)")
            self.assertRegex(get("/StatusNotifierItem", ITEM, "IconPixmap"),
                             r"^\(<\[\(\d+, \d+, \[byte 0x")
            layout = s.bus_call(service, "/MenuBar", MENU + ".GetLayout", "--", "0", "-1", "[]")
            items = re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout)
            self.assertEqual([label for _, label in items], ["Show larkfold", "Capture", "Quit"])
            ids = {label: number for number, label in items}

            def choose(label):
                s.bus_call(service, "/MenuBar", MENU + ".Event", ids[label], "'clicked'", "<0>",
                           "0")

            hide(s, window)
            choose("Show larkfold")
            wait_until(lambda: s.is_viewable(window), 5, what="Show larkfold to show it")

            hide(s, window)
            choose("Capture")
            wait_until(lambda: s.is_viewable(window), 5, what="Capture to show it")
            wait_until(lambda: app.captures(), 5, what="the capture")
            s.main_loop_barrier()
            self.assertEqual(app.round_trip(), 1, "one capture")

            # A click on the icon itself shows larkfold.
            hide(s, window)
            s.bus_call(service, "/StatusNotifierItem", ITEM + ".Activate", "0", "0")
            wait_until(lambda: s.is_viewable(window), 5, what="a click on the icon to show it")

            choose("Quit")
            self.assertEqual(s.larkfold.wait(15), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
