#pragma once
// The event channel's page side: the operations event.listen, event.unlisten, event.emit and
// event.emit_to, and delivery of events into the web views that listen for them.
namespace lrk::gtk::bridge {

// Registers the event operations. Called by install().
void install_event_channel();

}  // namespace lrk::gtk::bridge
