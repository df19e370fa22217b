"""A desktop notification service (org.freedesktop.Notifications) for end-to-end tests.

Runs on the session bus named by DBUS_SESSION_BUS_ADDRESS, answers Notify like a real one and
writes every call as one JSON line to RECORD. A click is simulated by writing "ID ACTION" to
the file CONTROL: the service then sends ActionInvoked(ID, ACTION), as a desktop does when the
user clicks a notification (ACTION "default") or one of its buttons.
Usage: /usr/bin/python3 notification_server.py RECORD CONTROL   (needs python3-gi)
"""
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


def main():
    record, control = sys.argv[1], sys.argv[2]
    state = {"next": 1, "connection": None}
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def write(entry):
        with open(record, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def on_call(connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = args
            nid = replaces or state["next"]
            state["next"] = max(state["next"], nid) + 1
            write({"method": "Notify", "id": nid, "app_name": app_name, "icon": icon,
                   "summary": summary, "body": body, "actions": list(actions),
                   "hints": sorted(hints.keys())})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            write({"method": "CloseNotification", "id": args[0]})
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "icon-static"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("lrk-test", "larkfold", "1", "1.2")))

    def on_bus(connection, name):
        state["connection"] = connection
        connection.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_name(connection, name):
        write({"method": "ready"})

    def poll():
        if os.path.exists(control):
            with open(control) as f:
                lines = f.read().splitlines()
            os.unlink(control)
            for line in lines:
                nid, action = line.split(" ", 1)
                state["connection"].emit_signal(None, PATH, NAME, "ActionInvoked",
                                                GLib.Variant("(us)", (int(nid), action)))
        return True

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
    GLib.timeout_add(100, poll)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
