#pragma once
// The shell services that startup registers. Each register_* call adds the service's page
// operations (the access policy decides which of them pages may use) and its page scripts.
// Call them in the application's service order, before the first window exists.
#include <string>
#include <vector>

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

// Dialog service: dialog.message, dialog.ask and dialog.confirm.
void register_dialog_service();

}  // namespace lrk::shell
