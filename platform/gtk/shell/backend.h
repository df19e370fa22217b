#pragma once
// The window system larkfold talks to. GTK picks Wayland first where both are there; a user
// whose desktop lacks what larkfold needs in a Wayland session (the GlobalShortcuts portal) can
// run it through XWayland with LRK_BACKEND=x11, or with GTK's own GDK_BACKEND=x11.
#include <optional>
#include <string>
#include <string_view>

namespace lrk::gtk {

struct BackendChoice {
  // The one backend GDK may open, when LRK_BACKEND chose one and GDK_BACKEND is not set.
  std::optional<std::string> backend;
  // The "[config]" line to write, when LRK_BACKEND could not be taken.
  std::optional<std::string> log_line;
};

// What LRK_BACKEND (`lrk_backend`, absent when unset) asks for, given GDK_BACKEND
// (`gdk_backend`). Only "x11" and "wayland" are taken; GDK_BACKEND, when set, wins.
[[nodiscard]] BackendChoice choose_backend(const char* lrk_backend, const char* gdk_backend);

// Whether GDK's display is a Wayland one. There no client may grab keys or place its windows:
// global shortcuts go through the desktop's portal and saved positions are not applied.
[[nodiscard]] bool in_wayland_session();

// Applies LRK_BACKEND; runs before GTK opens its display. The choice is made through GDK rather
// than by setting GDK_BACKEND, so that programs larkfold starts (the browser of a link) keep
// the desktop's own choice.
void apply_backend_choice();

}  // namespace lrk::gtk
