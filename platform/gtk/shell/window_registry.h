#pragma once
// The windows that the shell has created, by label. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/url/url.h"
#include "gtk/shell/gobject_ptr.h"
#include "shell/window.h"

namespace lrk::gtk {

struct WindowRecord {
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* view = nullptr;
  GObjectPtr<GtkCssProvider> background_css;
  std::function<bool(const url::Url&)> navigation_guard;
  std::function<shell::CloseResponse()> close_handler;
  GtkOverlay* overlay = nullptr;  // over the web view; holds the title strip
  GtkHeaderBar* title_strip = nullptr;
};

WindowRecord* find_window_record(std::string_view label);

// The label of the window that holds `view`, or nullptr.
const std::string* window_label_of(WebKitWebView* view);

// Where browser features (find bar, download indicator) place their widgets in the window
// that holds `view`: the overlay that lies over the page and the title strip at its top.
struct WindowChrome {
  GtkWindow* window;
  GtkOverlay* overlay;
  GtkHeaderBar* title_strip;
};
[[nodiscard]] std::optional<WindowChrome> window_chrome_of(WebKitWebView* view);

}  // namespace lrk::gtk
