"""A stand-in for the desktop's StatusNotifierWatcher (the status area's registry of icons) on the
test's private session bus. It owns org.kde.StatusNotifierWatcher and writes every registration to
the record file as one JSON object per line ({"call": ..., "service": ..., "sender": ...}).

Usage: status_watcher.py RECORD_FILE
"""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s" name="service"/></signal>
</interface></node>"""


class Watcher:
    def __init__(self, record_path):
        self.record_path, self.items = record_path, []
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        iface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        self.bus.register_object(PATH, iface, self.on_call, self.on_get, None)
        Gio.bus_own_name_on_connection(self.bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: self.record("ready"), None)

    def record(self, what, **fields):
        with open(self.record_path, "a") as f:
            f.write(json.dumps(dict(fields, call=what)) + "\n")

    def on_get(self, connection, sender, path, iface, prop):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", self.items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}.get(prop)

    def on_call(self, connection, sender, path, iface, method, params, invocation):
        (service,) = params.unpack()
        self.record(method, service=service, sender=sender)
        if method == "RegisterStatusNotifierItem":
            self.items.append(service)
            self.bus.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered",
                                 GLib.Variant("(s)", (service,)))
        invocation.return_value(None)


def main():
    Watcher(sys.argv[1])
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
