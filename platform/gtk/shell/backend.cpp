/*
 * Lets LRK_BACKEND limit GDK to one window system before the display opens. choose_backend only
 * weighs the two values, and apply_backend_choice reads the environment, writes the log line and
 * calls GDK.
 */
#include "gtk/shell/backend.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include <cstdio>
#include <cstdlib>

namespace lrk::gtk {

BackendChoice choose_backend(const char* lrk_backend, const char* gdk_backend) {
  BackendChoice choice;
  // Unset or empty: nothing is chosen, and GTK picks as usual.
  if (!lrk_backend || !*lrk_backend) return choice;
  const std::string_view asked(lrk_backend);
  if (asked != "x11" && asked != "wayland") {
    // The value is printed only when it is short printable ASCII: it comes from outside.
    bool printable = asked.size() <= 64;
    // For example "x11\n" fails here ('\n' is 0x0a) and is logged as 'value'.
    for (const char c : asked) printable = printable && c >= 0x20 && c < 0x7f;
    choice.log_line = "[config] LRK_BACKEND " +
                      (printable ? "'" + std::string(asked) + "'" : std::string("value")) +
                      " is not one of 'x11' or 'wayland'; ignored";
    return choice;
  }
  if (gdk_backend && *gdk_backend) {
    // When both name the same backend, say "x11", nothing is logged or set, since GDK_BACKEND
    // already limits GDK.
    if (asked != gdk_backend) {
      choice.log_line = "[config] LRK_BACKEND '" + std::string(asked) +
                        "' ignored: GDK_BACKEND is set and takes precedence";
    }
    return choice;
  }
  choice.backend = std::string(asked);
  return choice;
}

bool in_wayland_session() {
  GdkDisplay* display = gdk_display_get_default();
  // Before GTK opens a display there is none, so this answers false.
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

void apply_backend_choice() {
  const auto choice = choose_backend(std::getenv("LRK_BACKEND"), std::getenv("GDK_BACKEND"));
  if (choice.log_line) std::fprintf(stderr, "%s\n", choice.log_line->c_str());
  if (choice.backend) gdk_set_allowed_backends(choice.backend->c_str());
}

}  // namespace lrk::gtk
