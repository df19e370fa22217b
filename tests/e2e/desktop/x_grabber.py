"""Another X client that holds a key combination: grabs Ctrl+Shift+Space on the root window
(with and without Caps Lock and Num Lock), prints "grabbed", then prints "press" and "release"
for each key event that the grab brings it. Standard library only (ctypes on libX11)."""
import ctypes
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
import xlib  # noqa: E402

KEY_PRESS, KEY_RELEASE = 2, 3
SHIFT, LOCK, CONTROL, MOD2 = 1, 2, 4, 16
GRAB_MODE_ASYNC = 1

x = xlib.load()


def main():
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = x.XDefaultRootWindow(display)
    keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(b"space"))
    for locks in (0, LOCK, MOD2, LOCK | MOD2):
        x.XGrabKey(display, keycode, CONTROL | SHIFT | locks, root, 1, GRAB_MODE_ASYNC,
                   GRAB_MODE_ASYNC)
    x.XSync(display, 0)
    print("grabbed", flush=True)
    event = ctypes.create_string_buffer(256)  # an XEvent union; its first int is the type
    while True:
        x.XNextEvent(display, event)
        kind = ctypes.c_int.from_buffer(event).value
        if kind == KEY_PRESS:
            print("press", flush=True)
        elif kind == KEY_RELEASE:
            print("release", flush=True)


if __name__ == "__main__":
    main()
