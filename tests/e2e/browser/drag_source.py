"""A program of its own that offers files for dragging, as a file manager does: one window,
titled "drag source", whose whole surface starts a drag of the files named on the command line
(text/uri-list). It appends what happens to the record file, one word a line: "ready" once the
window is shown, "begin" when a drag starts, "end" when it ends.

Usage: drag_source.py RECORD FILE..."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

record, paths = sys.argv[1], sys.argv[2:]
uris = [Gio.File.new_for_path(path).get_uri() for path in paths]


def note(word):
    with open(record, "a") as f:
        f.write(word + "\n")


def give_uris(_widget, _context, data, _info, _time):
    data.set_uris(uris)


window = Gtk.Window(title="drag source")
window.set_default_size(160, 160)
surface = Gtk.EventBox()
surface.add(Gtk.Label(label="files"))
surface.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
surface.drag_source_add_uri_targets()
surface.connect("drag-data-get", give_uris)
surface.connect("drag-begin", lambda *_: note("begin"))
surface.connect("drag-end", lambda *_: note("end"))
window.add(surface)
window.connect("map-event", lambda *_: note("ready"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
