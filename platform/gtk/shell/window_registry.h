#pragma once
// The windows that the shell has created, by label. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/url/url.h"
#include "gtk/shell/gobject_ptr.h"
#include "shell/window.h"

namespace lrk::gtk {

struct WindowRecord {
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* view = nullptr;
  GObjectPtr<GtkCssProvider> background_css;
  std::function<bool(const shell::Navigation&)> navigation_guard;
  std::function<shell::CloseResponse()> close_handler;
  // Told of every close request before the close handler decides (the window-state store).
  std::vector<std::function<void()>> close_observers;
  GtkOverlay* overlay = nullptr;        // over the web view; holds the title strip
  GtkHeaderBar* title_strip = nullptr;  // owned by the window
  GtkWidget* menu_button = nullptr;     // owned by the title strip, once the menu is installed
  // Whether the window was shown when it was made, or left hidden (a start in the background).
  shell::Visibility visibility_at_start = shell::Visibility::kShown;
  // The window's and the view's handlers that point at this record, by instance and id: they
  // are disconnected when the record goes.
  std::vector<std::pair<gpointer, gulong>> record_handlers;
};

WindowRecord* find_window_record(std::string_view label);

// The record of the window that is `window`, or nullptr.
WindowRecord* find_window_record(GtkWindow* window);

// Every window record, in label order.
std::vector<WindowRecord*> all_window_records();

// Services that follow every window (the menu button, the window-state store) add a hook; each
// hook runs once per window inside its creation, after its contents exist and before it is
// first shown.
using WindowHook = std::function<void(WindowRecord& record)>;
void add_window_hook(WindowHook hook);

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
