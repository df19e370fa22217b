#pragma once
// The shell services that startup registers. Each register_* call adds the service's page
// operations (the access policy decides which of them pages may use) and its page scripts.
// Call them in the application's service order, before the first window exists.
#include <string>
#include <string_view>
#include <vector>

#include "shell/update_installer.h"

namespace lrk::shell {

// External opener: opener.open_url (within the granted URL scope), opener.open_path and
// opener.reveal_item_in_dir, and its own click handler in every page.
void register_opener_service();

// Deep-link service: deep_link.get_current, deep_link.register, deep_link.unregister and
// deep_link.is_registered, and the new-URL event.
void register_deep_link_service();

// The application was asked to open `urls`: sends the new-URL event with them to every listener,
// then makes them the current links. Main thread.
void deep_links_opened(const std::vector<std::string>& urls);

// The name of the new-URL event.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

// Global-shortcut service: it starts with no shortcuts and connects to the display at its first
// registration (register_shortcut), so there is nothing to do before that.
inline void register_global_shortcut_service() {}

// Dialog service: dialog.message, dialog.ask and dialog.confirm.
void register_dialog_service();

// Window-state store: reads the state file of the application's configuration folder once. Each
// window created afterwards gets its saved state and is tracked until the application exits.
void register_window_state_store(std::string_view bundle_identifier);

// Refreshes every tracked window's record and writes the state file. Called at exit.
void save_window_state();

// While every window is hidden, the engine's memory caches and this process's free heap are
// given back, a little after the last window went; the pages stay loaded.
void release_memory_while_hidden();

// Update installer: fixes the installed executable before anything can replace it.
inline void register_update_installer() {
  remember_installed_executable();
}

}  // namespace lrk::shell
