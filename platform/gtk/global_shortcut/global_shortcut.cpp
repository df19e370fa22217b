// The global-shortcut service on X11: keybinder grabs each combination on the root window and
// reports its presses; the releases are read here from the same grab.
#include "shell/global_shortcut.h"
#include "core/program_state.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/shortcut/accelerator.h"
#include "gtk/global_shortcut/portal_shortcut.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "shell/tasks.h"

namespace lrk::gtk {

namespace {

struct Binding {
  std::string keystring;
  guint keyval;
  std::function<void(shell::KeyState)> handler;
  // Between a press and its release. With detectable auto-repeat (which GDK turns on) a held
  // combination repeats its press without releases; those repeats are not new presses.
  bool down = false;
};

// The grabs of this run; when they end, every key is let go and releases are no longer watched.
// Main thread only.
struct Grabs {
  Grabs() = default;
  ~Grabs();
  Grabs(const Grabs&) = delete;
  Grabs& operator=(const Grabs&) = delete;

  std::vector<std::unique_ptr<Binding>> bindings;
  bool watching = false;  // whether key releases are read on the root window
};

Grabs& grabs() {
  return program_state<Grabs>();
}

std::vector<std::unique_ptr<Binding>>& bindings() {
  return grabs().bindings;
}

void on_press(Binding* binding) {
  if (binding->down) return;
  binding->down = true;
  binding->handler(shell::KeyState::kPressed);
}

// The keys that produce `keyval` in the keyboard's current layout.
std::vector<int> keycodes_of(guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  std::vector<int> codes;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &count)) {
    const GMemoryPtr<GdkKeymapKey> owned(keys);
    for (gint i = 0; i < count; ++i) codes.push_back(static_cast<int>(keys[i].keycode));
  }
  return codes;
}

// While a grabbed combination is held the keyboard belongs to this client, so the release of
// its key arrives here on the root window whatever window has the focus.
GdkFilterReturn watch_releases(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const int keycode = static_cast<int>(event->xkey.keycode);
  for (const auto& binding : bindings()) {
    if (!binding->down) continue;
    // Looked up now rather than at registration: the layout may have changed since.
    const auto codes = keycodes_of(binding->keyval);
    if (std::ranges::find(codes, keycode) != codes.end()) {
      binding->down = false;
      binding->handler(shell::KeyState::kReleased);
      break;
    }
  }
  return GDK_FILTER_CONTINUE;
}

constexpr Guard kReleaseGuard{"[shortcut]", "a shortcut's release"};
constexpr auto kWatchReleases = entry<&watch_releases, kReleaseGuard, GDK_FILTER_CONTINUE>;

Grabs::~Grabs() {
  for (const auto& binding : bindings) keybinder_unbind_all(binding->keystring.c_str());
  if (watching) gdk_window_remove_filter(gdk_get_default_root_window(), kWatchReleases, nullptr);
}

void hold_back_binding_warning(const gchar* domain, GLogLevelFlags level, const gchar* message,
                               gpointer) {
  if (!g_str_has_prefix(message, "Binding '"))
    g_log_default_handler(domain, level, message, nullptr);
}

constexpr Guard kLogGuard{"[shortcut]", "a message while binding"};

// keybinder warns on its own when a grab fails; the caller reports the failure instead, in
// larkfold's own words, so that warning is held back while binding. Other messages pass.
bool bind_quietly(const char* keystring, Binding* binding) {
  const guint handler_id = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING,
                                             entry<&hold_back_binding_warning, kLogGuard>, nullptr);
  const auto press =
      callback({"[shortcut]", "a shortcut's press"}, [binding](const char*) { on_press(binding); });
  const bool bound = keybinder_bind_full(keystring, press.function, press.data, press.release);
  g_log_remove_handler(nullptr, handler_id);
  return bound;
}

Result<void> start_service() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    return fail("global shortcuts need an X11 display");
  }
  if (!std::exchange(grabs().watching, true)) {
    // keybinder keeps its own state for the whole process: it is set up once.
    static const bool keybinder_ready = (keybinder_init(), true);
    (void)keybinder_ready;
    gdk_window_add_filter(gdk_get_default_root_window(), kWatchReleases, nullptr);
  }
  return {};
}

Result<void> register_on_main(std::string_view text, std::string_view description,
                              std::function<void(shell::KeyState)> handler) {
  auto accelerator = shortcut::parse_accelerator(text);
  if (!accelerator) return std::unexpected(accelerator.error());
  // A Wayland session lets no client grab keys: the desktop's portal binds them instead.
  if (in_wayland_session()) {
    return register_portal_shortcut(text, *accelerator, description, std::move(handler));
  }
  if (auto started = start_service(); !started) return started;

  const guint keyval = gdk_keyval_from_name(accelerator->key.c_str());
  if (keyval == GDK_KEY_VoidSymbol) {
    return fail("unknown key '" + accelerator->key + "' in accelerator '" + std::string(text) +
                "'");
  }
  auto binding = std::make_unique<Binding>();
  binding->keystring = keybinder_notation(*accelerator);
  for (const auto& existing : bindings()) {
    if (existing->keystring == binding->keystring) {
      return fail("'" + std::string(text) + "' is already registered");
    }
  }
  binding->keyval = keyval;
  if (keycodes_of(keyval).empty()) {
    return fail("no key on this keyboard produces '" + accelerator->key + "'");
  }
  binding->handler = std::move(handler);
  if (!bind_quietly(binding->keystring.c_str(), binding.get())) {
    return fail("the X server refused to grab '" + std::string(text) +
                "'; another application may hold it");
  }
  bindings().push_back(std::move(binding));
  return {};
}

}  // namespace

}  // namespace lrk::gtk

namespace lrk::shell {

Result<void> register_shortcut(std::string_view accelerator, std::string_view description,
                               std::function<void(KeyState)> handler) {
  return run_on_main_and_wait(
      [&] { return gtk::register_on_main(accelerator, description, std::move(handler)); });
}

}  // namespace lrk::shell
