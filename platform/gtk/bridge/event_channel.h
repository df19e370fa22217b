#pragma once
// The event channel's page side: the operations event.listen, event.unlisten, event.emit and
// event.emit_to, and delivery of events into the web views that listen for them.
#include <string_view>

namespace lrk::gtk::bridge {

// Registers the event operations. Called by install().
void install_event_channel();

// Event names are non-empty and use letters, digits and "-", "/", ":", "_".
[[nodiscard]] bool is_valid_event_name(std::string_view name);

}  // namespace lrk::gtk::bridge
