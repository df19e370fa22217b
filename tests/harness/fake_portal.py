"""A stand-in for the desktop's GlobalShortcuts portal on the test's private session bus.

It owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts from the
interface description that Debian's xdg-desktop-portal-dev installs, answering each request with
the Response signal of its Request object, as the real portal does. Every call is written to the
record file as one JSON object per line. Modes:
  grant         binds what it is asked to bind
  refuse        answers BindShortcuts with response 2 (ended by the desktop)
  cancel        answers BindShortcuts with response 1 (the user said no)
  no-interface  owns the name but offers no GlobalShortcuts interface
In every mode it also serves org.freedesktop.portal.Background: RequestBackground is recorded
and answered as the real portal answers a program it lets start at login, by writing (autostart
true) or removing (false) $XDG_CONFIG_HOME/autostart/{app id}.desktop, the app id being the
well-known name that the caller owns on the bus.
The test presses a bound shortcut through the control interface org.larkfold.test.FakePortal
(Press(token): Activated, then Deactivated; an empty token sends none).

Usage: fake_portal.py MODE RECORD_FILE
"""
import json
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
BACKGROUND = "org.freedesktop.portal.Background"
INTERFACES = os.environ.get("LRK_PORTAL_INTERFACES", "/usr/share/dbus-1/interfaces")

# The registry of applications outside a sandbox, as newer portals have it.
REGISTRY_XML = """<node><interface name="org.freedesktop.host.portal.Registry">
  <method name="Register">
    <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
  </method>
</interface></node>"""

CONTROL_XML = """<node><interface name="org.larkfold.test.FakePortal">
  <method name="Press"><arg type="s" name="activation_token" direction="in"/></method>
</interface></node>"""


def interface(file_name, name):
    with open(os.path.join(INTERFACES, file_name)) as f:
        return Gio.DBusNodeInfo.new_for_xml(f.read()).lookup_interface(name)


class FakePortal:
    def __init__(self, mode, record_path):
        self.mode, self.record_path = mode, record_path
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.sessions = {}  # session path -> {"client": unique name, "bound": [ids]}
        self.shortcuts = interface("org.freedesktop.portal.GlobalShortcuts.xml", SHORTCUTS)
        self.session_iface = interface("org.freedesktop.portal.Session.xml", SESSION)
        if mode != "no-interface":
            self.bus.register_object(PATH, self.shortcuts, self.on_call, self.on_get, None)
        background = interface("org.freedesktop.portal.Background.xml", BACKGROUND)
        self.bus.register_object(PATH, background, self.on_background, self.on_get, None)
        registry = Gio.DBusNodeInfo.new_for_xml(REGISTRY_XML).interfaces[0]
        self.bus.register_object(PATH, registry, self.on_register, None, None)
        control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        self.bus.register_object(PATH, control, self.on_control, None, None)
        Gio.bus_own_name_on_connection(self.bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: self.record("ready"),
                                       lambda *a: self.record("lost"))

    def record(self, what, **fields):
        with open(self.record_path, "a") as f:
            f.write(json.dumps(dict(fields, call=what)) + "\n")

    @staticmethod
    def element(sender):
        return sender.lstrip(":").replace(".", "_")

    def respond_later(self, client, path, code, results):
        def emit():
            self.bus.emit_signal(client, path, REQUEST, "Response",
                                 GLib.Variant("(ua{sv})", (code, results)))
            return False
        GLib.timeout_add(30, emit)

    def on_get(self, connection, sender, path, iface, prop):
        return GLib.Variant("u", 1) if prop == "version" else None

    def on_call(self, connection, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "CreateSession":
            options = args[0]
            token = options.get("handle_token", "t%d" % len(self.sessions))
            session_token = options.get("session_handle_token", "s%d" % len(self.sessions))
            request = "%s/request/%s/%s" % (PATH, self.element(sender), token)
            session = "%s/session/%s/%s" % (PATH, self.element(sender), session_token)
            self.sessions[session] = {"client": sender, "bound": []}
            self.bus.register_object(session, self.session_iface, self.on_session_call, None, None)
            self.record("CreateSession", sender=sender, options=options, request=request)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond_later(sender, request, 0,
                               {"session_handle": GLib.Variant("o", session)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = args
            if self.sessions.get(session, {}).get("client") != sender:
                self.record("BindShortcuts-refused", sender=sender, session=session)
                invocation.return_dbus_error("org.freedesktop.portal.Error.InvalidArgument",
                                             "no such session")
                return
            token = options.get("handle_token", "b%d" % len(self.sessions))
            request = "%s/request/%s/%s" % (PATH, self.element(sender), token)
            self.record("BindShortcuts", sender=sender, session=session, parent_window=parent,
                        shortcuts=[[i, p] for i, p in shortcuts], options=options,
                        request=request)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            if self.mode == "refuse":
                self.respond_later(sender, request, 2, {})
            elif self.mode == "cancel":
                self.respond_later(sender, request, 1, {})
            else:
                self.sessions[session]["bound"] = [i for i, _ in shortcuts]
                bound = [(i, {"description": GLib.Variant("s", p.get("description", "")),
                              "trigger_description": GLib.Variant("s", p.get("preferred_trigger", ""))})
                         for i, p in shortcuts]
                self.respond_later(sender, request, 0,
                                   {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", method)

    def app_id_of(self, sender):
        """The well-known name (other than a portal's) that `sender` owns: its application id."""
        names = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "ListNames", None,
                                   GLib.VariantType("(as)"), 0, -1, None).unpack()[0]
        for name in names:
            if name.startswith(":") or name.startswith("org.freedesktop."):
                continue
            owner = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetNameOwner",
                                       GLib.Variant("(s)", (name,)), GLib.VariantType("(s)"),
                                       0, -1, None).unpack()[0]
            if owner == sender:
                return name
        return ""

    def on_background(self, connection, sender, path, iface, method, params, invocation):
        if method != "RequestBackground":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", method)
            return
        parent, options = params.unpack()
        token = options.get("handle_token", "bg")
        request = "%s/request/%s/%s" % (PATH, self.element(sender), token)
        app_id = self.app_id_of(sender)
        self.record("RequestBackground", sender=sender, app_id=app_id, parent_window=parent,
                    options=options, request=request)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        autostart = bool(options.get("autostart", False))
        folder = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config")),
                              "autostart")
        entry = os.path.join(folder, app_id + ".desktop")
        if autostart:
            os.makedirs(folder, exist_ok=True)
            command = " ".join(options.get("commandline", []))
            with open(entry, "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n"
                        "X-Portal-Test=1\n" % (app_id, command))
        elif os.path.exists(entry):
            os.remove(entry)
        self.respond_later(sender, request, 0, {"background": GLib.Variant("b", True),
                                                "autostart": GLib.Variant("b", autostart)})

    def on_register(self, connection, sender, path, iface, method, params, invocation):
        app_id, options = params.unpack()
        self.record("Register", sender=sender, app_id=app_id)
        invocation.return_value(None)

    def on_session_call(self, connection, sender, path, iface, method, params, invocation):
        self.record("Session." + method, sender=sender, session=path)
        self.sessions.pop(path, None)
        invocation.return_value(None)

    def on_control(self, connection, sender, path, iface, method, params, invocation):
        (token,) = params.unpack()
        options = {"activation_token": GLib.Variant("s", token)} if token else {}
        pressed = 0
        for session, state in self.sessions.items():
            for shortcut in state["bound"]:
                pressed += 1
                for n, signal in enumerate(("Activated", "Deactivated")):
                    GLib.timeout_add(1 + 80 * n, self.emit_shortcut, state["client"], signal,
                                     session, shortcut, options)
        self.record("Press", token=token, shortcuts=pressed)
        invocation.return_value(None)

    def emit_shortcut(self, client, signal, session, shortcut, options):
        now = GLib.get_real_time()
        self.bus.emit_signal(client, PATH, SHORTCUTS, signal,
                             GLib.Variant("(osta{sv})", (session, shortcut, now, options)))
        return False


def main():
    mode, record_path = sys.argv[1], sys.argv[2]
    if mode not in ("grant", "refuse", "cancel", "no-interface"):
        raise SystemExit("unknown mode " + mode)
    FakePortal(mode, record_path)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
