"""What the user has reaches the web app's editor (Quill, a real rich-text editor): an image on
the clipboard and copied files are pasted as File objects, files dragged from another program are
dropped with their bytes, and a file input still reads the file chosen. Text paste is the
engine's own, as before. The web process stays in its sandbox, as on a user's desktop, and never
sees the files' paths; a frame from another origin gets nothing more than the engine gives."""
import hashlib
import json
import os
import subprocess
import unittest

from larkfold_harness import Answer, Session, wait_until
from browser_pages import (choose_file, focus_window, lines, page, run, sees, start_on)

USER = "nobody"
HERE = os.path.dirname(os.path.abspath(__file__))
EDITOR = os.path.join(HERE, "..", "..", "fixtures", "editor")
SYSTEM_PYTHON = "/usr/bin/python3"

# A frame whose document has an origin of its own (opaque): an editable body that tells the page
# what its paste and drop events carried.
FRAME = """<body contenteditable style='margin:0;height:100vh;background:#dde'>frame<script>
function tell(kind, event, data) {
  parent.postMessage({kind: kind, trusted: String(event.isTrusted),
                      files: String(data ? data.files.length : 0)}, "*");
}
addEventListener("paste", function (e) { tell("paste", e, e.clipboardData); }, true);
var over = false;
addEventListener("dragover", function (e) {
  e.preventDefault();
  if (!over) tell("over", e, null);
  over = true;
}, true);
addEventListener("drop", function (e) { e.preventDefault(); tell("drop", e, e.dataTransfer); },
                 true);
</script>"""

# The editor, a file input under it and the frame; the page reports every paste and drop (the
# files' names, types and sizes) and then each file's bytes, read with FileReader, as SHA-256.
BODY = """<link rel="stylesheet" href="/quill.snow.css"><script src="/quill.js"></script>
<div style="background:#fff;color:#000;margin:40px 0 0 0;width:600px">
<div id="editor" style="height:300px"></div></div>
<input type="file" id="pick" style="display:block;width:600px;height:60px">
<iframe id="frame" style="width:600px;height:200px;border:0"></iframe>
<script>
var quill = new Quill("#editor", {theme: "snow"});
document.getElementById("frame").src = "data:text/html," + encodeURIComponent(%s);
function hex(buffer) {
  return Array.from(new Uint8Array(buffer), function (b) {
    return b.toString(16).padStart(2, "0"); }).join("");
}
function readAll(kind, files) {
  files.forEach(function (file) {
    var reader = new FileReader();
    reader.onload = function () {
      crypto.subtle.digest("SHA-256", reader.result).then(function (digest) {
        report({event: kind + "-bytes", name: file.name, sha256: hex(digest)});
      });
    };
    reader.readAsArrayBuffer(file);
  });
}
function describe(kind, event, data) {
  var files = Array.from(data.files || []);
  report({event: kind, trusted: String(event.isTrusted),
          types: Array.from(data.types || []).join(","),
          text: data.getData ? data.getData("text/plain") : "",
          files: JSON.stringify(files.map(function (f) { return [f.name, f.type, f.size]; }))});
  readAll(kind, files);
}
var over = false;
// The page's own paste key listener, which can keep a paste from happening, as an editor may.
var blockPasteKey = false;
document.addEventListener("keydown", function (e) {
  if ((e.ctrlKey && e.key.toLowerCase() === "v") || (e.shiftKey && e.key === "Insert")) {
    report({event: "paste-key", trusted: String(e.isTrusted)});
    if (blockPasteKey) e.preventDefault();
  }
}, true);
document.addEventListener("paste", function (e) { describe("paste", e, e.clipboardData); }, true);
document.addEventListener("dragover", function (e) {
  e.preventDefault();
  if (!over) report({event: "dragover"});
  over = true;
}, true);
document.addEventListener("drop", function (e) {
  over = false;
  describe("drop", e, e.dataTransfer);
}, true);
document.getElementById("pick").onchange = function (e) {
  describe("picked", e, e.target);
};
window.addEventListener("message", function (e) {
  report({event: "frame-" + e.data.kind, trusted: e.data.trusted, files: e.data.files});
});
</script>""" % json.dumps(FRAME).replace("</", "<\\/")  # no end tag inside the script


def fixture(name, content_type):
    with open(os.path.join(EDITOR, name), "rb") as f:
        return Answer(200, f.read(), content_type)


def start_editor(session):
    web = start_on(session, {"/lrk": page(BODY),
                             "/quill.js": fixture("quill.js", "text/javascript"),
                             "/quill.snow.css": fixture("quill.snow.css", "text/css")})
    wait_until(lambda: run(web, "String(!!document.querySelector('.ql-editor'))") == "true", 10,
               what="the editor")
    # larkfold runs sandboxed: no line says otherwise.
    assert lines(session, "[web] sandbox") == [], lines(session, "[web] sandbox")
    # Its bridge rule compiled in the user's own cache folder.
    assert lines(session, "[bridge]") == [], lines(session, "[bridge]")
    # The window, found now: once a drag has passed over it, a 1x1 helper window of larkfold's
    # off the screen answers to its name as well.
    web.window = focus_window(session)
    return web


def write_file(session, name, data):
    """A file of the user's, in their home folder."""
    path = os.path.join(session.home, name)
    with open(path, "wb") as f:
        f.write(data)
    os.chown(path, session.user.pw_uid, session.user.pw_gid)
    return path


def paste_image(session, web, focus):
    """Puts a 40x30 PNG on the clipboard, as a screenshot tool leaves it, gives the keyboard to
    the page's element with `focus(session, web)` and pastes with Ctrl+V; returns the PNG."""
    path = os.path.join(session.dir, "red.png")
    subprocess.run(["convert", "-size", "40x30", "xc:#e01010", path], check=True)
    with open(path, "rb") as f:
        png = f.read()
    hold_clipboard(session, png, "image/png")
    focus(session, web)
    session.key("ctrl+v")
    return png


def hold_clipboard(session, data, target=None):
    """Puts `data` on the clipboard as `target` (text when None), held by xclip, a program of the
    user's; returns once the clipboard offers it."""
    path = os.path.join(session.dir, "clipboard.data")
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o644)
    argv = ["xclip", "-quiet", "-selection", "clipboard", "-i", path]
    if target:
        argv[1:1] = ["-t", target]
    before = getattr(session, "clipboard_holder", None)
    session.clipboard_holder = session._spawn(session.as_user(argv), "xclip")
    wanted = target or "UTF8_STRING"
    # The previous holder ends when it loses the clipboard, so what is offered now is new.
    wait_until(lambda: (before is None or before.poll() is not None) and
               wanted in session.x("xclip", "-selection", "clipboard", "-o", "-t", "TARGETS",
                                   check=False).split(),
               10, what="the clipboard to offer " + wanted)


def centre(session, web, selector):
    """The screen position of the centre of the element `selector` in the page."""
    box = json.loads(run(web, "JSON.stringify(document.querySelector(%r)"
                              ".getBoundingClientRect())" % selector))
    g = session.window_geometry(web.window)
    return g["X"] + int(box["x"] + box["width"] / 2), g["Y"] + int(box["y"] + box["height"] / 2)


def activate(session, web):
    session.x("xdotool", "windowactivate", "--sync", web.window, check=False)


def focus_editor(session, web):
    activate(session, web)
    session.click(*centre(session, web, ".ql-editor"))
    wait_until(lambda: run(web, "document.activeElement.classList.contains('ql-editor')") ==
               "true", 10, what="the editor to have the keyboard")


def focus_frame(session, web):
    activate(session, web)
    session.click(*centre(session, web, "#frame"))
    wait_until(lambda: run(web, "document.activeElement.id") == "frame", 10,
               what="the frame to have the keyboard")


def reports(web, event):
    return [r for r in web.reports() if r.get("event") == event]


def wait_for(web, event, count=1):
    return wait_until(lambda: len(reports(web, event)) >= count and reports(web, event), 15,
                      what="%d %s report(s)" % (count, event))[count - 1]


def files_of(report):
    return [tuple(f) for f in json.loads(report["files"])]


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class DragSource:
    """drag_source.py, a program of the user's that drags `paths` as a file manager does."""

    def __init__(self, session, paths):
        self.session = session
        self.record = os.path.join(session.dir, "drag-source.record")
        argv = [SYSTEM_PYTHON, os.path.join(HERE, "drag_source.py"), self.record] + list(paths)
        self.process = session._spawn(session.as_user(argv), "drag-source")
        wait_until(lambda: "ready" in self.events(), 10, what="the drag source")
        self.window = session.window_id("^drag source$")

    def events(self):
        try:
            with open(self.record) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def drag_to(self, x, y, arrived):
        """Presses on the source, moves until the drag has begun, then to (x, y) until
        `arrived()` (the page saw the drag over it), and releases there."""
        s = self.session
        s.x("xdotool", "windowactivate", "--sync", self.window, check=False)
        g = s.window_geometry(self.window)
        sx, sy = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
        s.x("xdotool", "mousemove", str(sx), str(sy), "mousedown", "1")
        step = [0]

        def moved_until(done, tx, ty):
            # Each call moves the pointer once more: a drag follows real motion only.
            step[0] += 1
            s.x("xdotool", "mousemove", str(tx + step[0] % 3), str(ty))
            return done()

        wait_until(lambda: moved_until(lambda: "begin" in self.events(), sx + 4 * step[0], sy),
                   10, what="the drag to begin")
        wait_until(lambda: moved_until(arrived, x, y), 15, what="the drag over the page")
        s.x("xdotool", "mousemove", str(x), str(y), "mouseup", "1")
        wait_until(lambda: "end" in self.events(), 10, what="the drag to end")
        # Its window goes with it, so that it covers nothing the test clicks next.
        self.process.terminate()
        self.process.wait(10)


class PasteAndDrop(unittest.TestCase):
    def test_a_pasted_image_and_pasted_files_reach_the_editor_and_text_paste_is_unchanged(self):
        with Session("browser-paste", user=USER) as s:
            web = start_editor(s)
            # An image on the clipboard: the editor's paste event holds it as a File of its
            # type and size, and the editor shows it.
            png = paste_image(s, web, focus_editor)
            pasted = wait_for(web, "paste")
            self.assertEqual(files_of(pasted), [("image.png", "image/png", len(png))])
            self.assertEqual(wait_for(web, "paste-bytes")["sha256"], sha256(png))
            wait_until(lambda: run(web, "var i = document.querySelector('.ql-editor img');"
                                        " i && i.complete ? i.naturalWidth + 'x' +"
                                        " i.naturalHeight : ''") == "40x30", 10,
                       what="the editor to show the image")

            # The page had the key first, as it has every key.
            events = [r["event"] for r in web.reports() if r.get("event") in ("paste", "paste-key")]
            self.assertEqual(events, ["paste-key", "paste"])
            self.assertEqual(reports(web, "paste-key")[0]["trusted"], "true")

            # A page that keeps Ctrl+V from pasting gets no paste, and the image offered for
            # that key is not kept for a later paste.
            run(web, "blockPasteKey = true")
            s.key("ctrl+v")
            wait_for(web, "paste-key", count=2)
            run(web, "blockPasteKey = false")

            # Text: the engine's own trusted paste event, with no file, into the editor.
            hold_clipboard(s, b"plain words")
            s.key("ctrl+v")
            text = wait_for(web, "paste", count=2)
            self.assertEqual((text["trusted"], text["text"], files_of(text)),
                             ("true", "plain words", []))
            wait_until(lambda: "plain words" in run(web, "quill.getText()"), 10,
                       what="the text in the editor")

            # Files copied in a file manager (a URI list): each arrives with its bytes, beside
            # the list's text. Shift+Insert pastes as Ctrl+V does.
            notes = "a note from the desktop\n".encode() * 3
            path = write_file(s, "notes.txt", notes)
            hold_clipboard(s, ("file://%s\r\n" % path).encode(), "text/uri-list")
            s.key("shift+Insert")
            copied = wait_for(web, "paste", count=3)
            self.assertEqual(files_of(copied), [("notes.txt", "text/plain", len(notes))])
            self.assertIn("text/uri-list", copied["types"].split(","))
            self.assertEqual(wait_for(web, "paste-bytes", count=2)["sha256"], sha256(notes))

            # The Edit menu's Paste carries them as the keys do.
            s.activate_action("paste")
            from_menu = wait_for(web, "paste", count=4)
            self.assertEqual(files_of(from_menu), [("notes.txt", "text/plain", len(notes))])
            self.assertEqual(wait_for(web, "paste-bytes", count=3)["sha256"], sha256(notes))
            self.assertEqual(lines(s, "[paste]"), [])

    def test_a_file_dropped_from_another_program_arrives_with_its_bytes(self):
        with Session("browser-drop", user=USER) as s:
            web = start_editor(s)
            data = bytes(range(256)) * 40 + b"\x00end"
            path = write_file(s, "capture.bin", data)
            source = DragSource(s, [path])
            source.drag_to(*centre(s, web, ".ql-editor"), arrived=lambda: reports(web, "dragover"))
            dropped = wait_for(web, "drop")
            self.assertEqual([(name, size) for name, _, size in files_of(dropped)],
                             [("capture.bin", len(data))])
            self.assertIn("text/uri-list", dropped["types"].split(","))
            self.assertEqual(wait_for(web, "drop-bytes")["sha256"], sha256(data))
            # The bytes came without the path: the web process still does not see the file.
            for pid in s.web_processes():
                self.assertFalse(sees(pid, path), "the web process sees the dropped file")
            self.assertTrue(sees(s.larkfold.pid, path))

    def test_a_file_input_reads_the_chosen_file(self):
        with Session("browser-file-input", user=USER) as s:
            web = start_editor(s)
            content = "chosen in the file chooser\n".encode()
            path = write_file(s, "chosen.txt", content)
            activate(s, web)
            s.click(*centre(s, web, "#pick"))
            choose_file(s, path)
            picked = wait_for(web, "picked")
            self.assertEqual(files_of(picked), [("chosen.txt", "text/plain", len(content))])
            self.assertEqual(wait_for(web, "picked-bytes")["sha256"], sha256(content))

    def test_a_frame_of_another_origin_gets_no_more_than_the_engine_gives(self):
        with Session("browser-paste-frame", user=USER) as s:
            web = start_editor(s)
            paste_image(s, web, focus_frame)
            in_frame = wait_for(web, "frame-paste")
            self.assertEqual((in_frame["trusted"], in_frame["files"]), ("true", "0"))

            # Dropped on the frame: the engine's drop, without the file.
            path = write_file(s, "capture.bin", b"frame drop")
            source = DragSource(s, [path])
            source.drag_to(*centre(s, web, "#frame"), arrived=lambda: reports(web, "frame-over"))
            dropped = wait_for(web, "frame-drop")
            self.assertEqual((dropped["trusted"], dropped["files"]), ("true", "0"))

            # What the frame did not get stays nowhere: the next paste in the page itself,
            # of text, carries no file.
            hold_clipboard(s, b"after the frame")
            focus_editor(s, web)
            s.key("ctrl+v")
            text = wait_for(web, "paste")
            self.assertEqual((text["trusted"], files_of(text)), ("true", []))
            self.assertEqual(reports(web, "paste-bytes"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
