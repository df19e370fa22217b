/* Types into a window as a user does and reports when its pixels change.
 * Usage: typing_probe WINDOW PACE_MS TEXT
 * Watches WINDOW with XDamage, prints "ready", and on a line on standard input sends TEXT
 * (letters, space, comma, full stop) with XTEST, one key every PACE_MS milliseconds, to
 * whichever window has the input focus. It prints one line per event, with the wall-clock time
 * in microseconds: "key I T" as key I is pressed, "damage T X Y W H" whenever the window's
 * pixels changed (with the bounds of the change). It ends when standard input closes. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static int on_error(Display* display, XErrorEvent* event) {
  (void)display;
  fprintf(stderr, "typing_probe: X error %d (the window has gone?)\n", event->error_code);
  exit(3);
}

static KeyCode keycode_of(Display* display, char c) {
  char name[2] = {c, 0};
  const char* keysym = name;
  if (c == ' ') keysym = "space";
  if (c == ',') keysym = "comma";
  if (c == '.') keysym = "period";
  if (!((c >= 'a' && c <= 'z') || c == ' ' || c == ',' || c == '.')) return 0;
  return XKeysymToKeycode(display, XStringToKeysym(keysym));
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: typing_probe WINDOW PACE_MS TEXT\n");
    return 2;
  }
  Window window = strtoul(argv[1], NULL, 0);
  long long pace = atoll(argv[2]) * 1000;
  const char* text = argv[3];
  size_t length = strlen(text);
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  int damage_event, damage_error, xtest_event, xtest_error, major, minor;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
      !XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
    fprintf(stderr, "typing_probe: the X server lacks DAMAGE or XTEST\n");
    return 2;
  }
  KeyCode* codes = calloc(length ? length : 1, sizeof *codes);
  for (size_t i = 0; i < length; ++i) {
    codes[i] = keycode_of(display, text[i]);
    if (!codes[i]) {
      fprintf(stderr, "typing_probe: no key for '%c'\n", text[i]);
      return 2;
    }
  }
  XSetErrorHandler(on_error);
  Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");

  int typing = 0;
  size_t next = 0;
  long long start = 0;
  struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) {
        const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
        printf("damage %lld %d %d %d %d\n", now_us(), notify->area.x, notify->area.y,
               notify->area.width, notify->area.height);
        XDamageSubtract(display, damage, None, None);
      }
    }
    int timeout = -1;
    if (typing && next < length) {
      long long due = start + (long long)next * pace - now_us();
      if (due <= 0) {
        printf("key %zu %lld\n", next, now_us());
        XTestFakeKeyEvent(display, codes[next], True, CurrentTime);
        XTestFakeKeyEvent(display, codes[next], False, CurrentTime);
        XFlush(display);
        ++next;
        continue;
      }
      timeout = (int)((due + 999) / 1000);
    }
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return 1;
    if (fds[1].revents) {
      char line[64];
      if (!fgets(line, sizeof line, stdin)) break;
      if (!typing) {
        typing = 1;
        start = now_us();
      }
    }
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  free(codes);
  return 0;
}
