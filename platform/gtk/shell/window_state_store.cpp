// The window-state store: remembers each window's size, position, maximized, visible,
// decorated and full-screen state in ".window-state.json" of the application's configuration
// folder. It reads the file once at registration, applies a window's record when the window is
// created, follows the window's moves and resizes, and writes the file at exit. Sizes and
// positions are physical pixels (logical pixels times the window's scale factor). The file is
// outside input: read only when it is a small regular file, its values brought within what a
// window can be before they are applied.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/files/atomic_write.h"
#include "core/files/config_folder.h"
#include "core/files/small_file.h"
#include "core/program_state.h"
#include "core/window_state/window_state.h"
#include "gtk/shell/backend.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/source_id.h"
#include "gtk/shell/window_registry.h"
#include "shell/services.h"

namespace lrk::gtk {

namespace {

using window_state::WindowState;

struct Store {
  std::optional<std::filesystem::path> file;
  std::mutex table_lock;
  window_state::StateTable table;
  // Set while saved state is applied to a window (main thread): its own moves are not recorded.
  bool restoring = false;
  // The windows shown at least once in this run (main thread). One that never was (a start in
  // the background) has learnt nothing new: its record is saved as it was read.
  std::set<std::string, std::less<>> shown;
};

Store& store() {
  return program_state<Store>();
}

bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & flag) != 0;
}

int scale_of(GtkWindow* window) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

// Whether the window's size and position are its own rather than the screen's: not while it is
// minimized, maximized or full screen.
bool in_normal_state(GtkWindow* window) {
  return !gtk_window_is_maximized(window) && !has_state(window, GDK_WINDOW_STATE_ICONIFIED) &&
         !has_state(window, GDK_WINDOW_STATE_FULLSCREEN);
}

// The refresh rule: the flags from the window; the size and position too when they are the
// window's own and it is shown. "prev_x" and "prev_y" stay.
void refresh(WindowState& state, GtkWindow* window) {
  state.maximized = gtk_window_is_maximized(window);
  state.fullscreen = has_state(window, GDK_WINDOW_STATE_FULLSCREEN);
  state.decorated = gtk_window_get_decorated(window);
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  if (!state.visible || !in_normal_state(window)) return;
  const int scale = scale_of(window);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  if (width > 0 && height > 0) {
    state.width = static_cast<std::uint32_t>(width * scale);
    state.height = static_cast<std::uint32_t>(height * scale);
  }
  // A Wayland client never learns where its window is: the saved position stays as it was.
  if (in_wayland_session()) return;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  state.x = x * scale;
  state.y = y * scale;
}

// Moves and resizes as the window reports them, read once the event queue has settled, so a
// maximize's new size is seen together with the maximized state it comes with.
void track(GtkWindow* window, const std::string& label) {
  Store& s = store();
  if (s.restoring) return;
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
  std::lock_guard lock(s.table_lock);
  WindowState* state = window_state::find_record(s.table, label);
  if (!state) return;
  const int scale = scale_of(window);
  // Moved: only while not minimized; the old position becomes "prev".
  if (!in_wayland_session() && !has_state(window, GDK_WINDOW_STATE_ICONIFIED) &&
      !has_state(window, GDK_WINDOW_STATE_FULLSCREEN)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    if (x * scale != state->x || y * scale != state->y) {
      state->prev_x = state->x;
      state->prev_y = state->y;
      state->x = x * scale;
      state->y = y * scale;
    }
  }
  // Resized: the size counts only when the window is neither minimized nor maximized (nor full
  // screen, whose size is the screen's).
  const bool maximized = gtk_window_get_decorated(window) && gtk_window_get_resizable(window) &&
                         gtk_window_is_maximized(window);
  if (!maximized && in_normal_state(window)) {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    if (width > 0 && height > 0) {
      state->width = static_cast<std::uint32_t>(width * scale);
      state->height = static_cast<std::uint32_t>(height * scale);
    }
  }
}

// A window the store follows. It lives until the window's "destroy", which removes the sources
// still queued for the window, so that none of them runs after it; `window` is null from then
// on.
struct Tracked {
  Tracked(GtkWindow* w, std::string l) : window(w), label(std::move(l)) {}

  GtkWindow* window;
  std::string label;
  SourceId pending;  // the queued track, if any
  SourceId present;  // the queued first presentation, if any
};

void queue_track(const std::shared_ptr<Tracked>& tracked) {
  if (!tracked->pending.held() && tracked->window) {
    tracked->pending =
        after(std::chrono::milliseconds(50), {"[window-state]", "following the window"}, [tracked] {
          tracked->pending.ran();
          if (tracked->window) track(tracked->window, tracked->label);
        });
  }
}

void present_when_idle(const std::shared_ptr<Tracked>& tracked) {
  if (!tracked->present.held()) {
    tracked->present = on_idle({"[window-state]", "showing the window"}, [tracked] {
      tracked->present.ran();
      if (tracked->window) gtk_window_present(tracked->window);
    });
  }
}

// The corner test against every monitor; the window moves when one passes.
bool position_on_a_monitor(GtkWindow* window, const WindowState& state) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int monitors = gdk_display_get_n_monitors(display);
  for (int i = 0; i < monitors; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    if (window_state::corner_on_monitor(
            state, {area.x * scale, area.y * scale, area.width * scale, area.height * scale})) {
      return true;
    }
  }
  return false;
}

// The extent of the desktop, in logical pixels: the box around every monitor. A saved size
// larger than that (a hand-edited or damaged file) is no size a window was ever given here.
std::pair<int, int> desktop_extent(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool any = false;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    left = any ? std::min(left, area.x) : area.x;
    top = any ? std::min(top, area.y) : area.y;
    right = any ? std::max(right, area.x + area.width) : area.x + area.width;
    bottom = any ? std::max(bottom, area.y + area.height) : area.y + area.height;
    any = true;
  }
  if (!any) return {window_state::kMaxWindowExtent, window_state::kMaxWindowExtent};
  return {std::max(1, right - left), std::max(1, bottom - top)};
}

// Sets a flag for as long as it lives.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

// Applies the saved record to a window that is about to be shown for the first time.
void restore(WindowRecord& record, const std::shared_ptr<Tracked>& tracked) {
  Store& s = store();
  const FlagScope restoring(s.restoring);
  std::lock_guard lock(s.table_lock);
  GtkWindow* window = record.window;
  const int scale = scale_of(window);
  const bool shown_at_start = record.visibility_at_start == shell::Visibility::kShown;
  WindowState* saved = window_state::find_record(s.table, record.label);
  if (saved) *saved = window_state::within_window_limits(*saved);
  if (saved && *saved != window_state::kDefaultWindowState) {
    gtk_window_set_decorated(window, saved->decorated);
    // Wayland clients cannot place their windows: there the position is kept in the file, for
    // the next X11 session, and not applied.
    if (!in_wayland_session() && position_on_a_monitor(window, *saved)) {
      const int x = saved->maximized ? saved->prev_x : saved->x;
      const int y = saved->maximized ? saved->prev_y : saved->y;
      gtk_window_move(window, x / scale, y / scale);
      // The window now stands where the maximize will move it from.
      saved->x = x;
      saved->y = y;
    }
    if (saved->width > 0 && saved->height > 0) {
      const auto [most_width, most_height] = desktop_extent(window);
      gtk_window_resize(window, std::min(static_cast<int>(saved->width) / scale, most_width),
                        std::min(static_cast<int>(saved->height) / scale, most_height));
    }
    if (saved->maximized) gtk_window_maximize(window);
    if (saved->fullscreen) gtk_window_fullscreen(window);
    if (saved->visible && shown_at_start) present_when_idle(tracked);
  } else {
    // Nothing saved: record the window as created, then show and focus it.
    WindowState fresh;
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(window, &width, &height);
    fresh.width = static_cast<std::uint32_t>(std::max(width, 0) * scale);
    fresh.height = static_cast<std::uint32_t>(std::max(height, 0) * scale);
    fresh.maximized = gtk_window_is_maximized(window);
    fresh.decorated = gtk_window_get_decorated(window);
    fresh.fullscreen = false;
    fresh.visible = true;
    if (saved) {
      *saved = fresh;
    } else {
      s.table.emplace_back(record.label, fresh);
    }
    if (shown_at_start) present_when_idle(tracked);
  }
}

void follow(WindowRecord& record) {
  // Held by the window's handlers and the sources queued for it, which let go of it when they
  // go; the close observer only looks at it.
  auto tracked = std::make_shared<Tracked>(record.window, record.label);
  // The window goes: nothing queued for it may run any more.
  connect(GTK_WIDGET(record.window), "destroy", {"[window-state]", "forgetting a window"},
          [tracked](GtkWidget*) {
            tracked->pending.reset();
            tracked->present.reset();
            tracked->window = nullptr;
          });
  restore(record, tracked);
  {
    std::lock_guard lock(store().table_lock);
    if (!window_state::find_record(store().table, record.label)) {
      store().table.emplace_back(record.label, window_state::kDefaultWindowState);
    }
  }
  GtkWidget* widget = GTK_WIDGET(record.window);
  connect(widget, "map", {"[window-state]", "a window being shown"},
          [tracked](GtkWidget*) { store().shown.insert(tracked->label); });
  connect(widget, "configure-event", {"[window-state]", "a configure event"},
          [tracked](GtkWidget*, GdkEvent*) -> gboolean {
            queue_track(tracked);
            return FALSE;
          });
  connect(widget, "window-state-event", {"[window-state]", "a window-state event"},
          [tracked](GtkWidget*, GdkEventWindowState*) -> gboolean {
            queue_track(tracked);
            return FALSE;
          });
  record.close_observers.push_back([weak = std::weak_ptr<Tracked>(tracked)] {
    const auto alive = weak.lock();
    if (!alive || !alive->window) return;
    std::lock_guard lock(store().table_lock);
    if (WindowState* state = window_state::find_record(store().table, alive->label)) {
      refresh(*state, alive->window);
    }
  });
}

}  // namespace

}  // namespace lrk::gtk

namespace lrk::shell {

void register_window_state_store(std::string_view bundle_identifier) {
  gtk::Store& s = gtk::store();
  if (auto folder = files::config_folder(bundle_identifier)) {
    s.file = *folder / window_state::kStateFileName;
  }
  // A missing, unreadable or malformed file is ignored whole, and so is anything under its
  // name that is not a small regular file (a FIFO, a device, a link); the next save replaces it.
  if (s.file) {
    if (auto text = files::read_small_file(*s.file); text && *text) {
      if (auto table = window_state::parse_state_table(**text)) s.table = std::move(*table);
    }
  }
  gtk::add_window_hook(gtk::follow);
}

void save_window_state() {
  gtk::Store& s = gtk::store();
  if (!s.file) return;
  std::string text;
  {
    std::lock_guard lock(s.table_lock);
    for (auto& [label, state] : s.table) {
      gtk::WindowRecord* record = gtk::find_window_record(label);
      if (record && s.shown.contains(label)) gtk::refresh(state, record->window);
    }
    text = window_state::serialise_state_table(s.table);
  }
  // Written beside the old file and renamed over it: a failed save leaves the old one whole.
  if (auto written = files::write_file_atomically(*s.file, text); !written) {
    std::fprintf(stderr, "[window-state] could not save the window state: %s\n",
                 written.error().text.c_str());
  }
}

}  // namespace lrk::shell
