#pragma once
// The event channel: named events with a JSON payload, between larkfold and its pages.
// Payloads travel as JSON text, exactly as the sender wrote them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lrk::shell {

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(std::string_view payload_json)>;

// Listens, as the application, for `event`; the handler runs on the main thread.
ListenerId listen(std::string event, EventHandler handler);
void unlisten(ListenerId id);

// Sends `event` to every listener: larkfold's own and those of every page. Safe from any thread.
void emit(std::string_view event, std::string_view payload_json);

// Sends `event` to the listeners of one target (a window or web view label). Any thread.
void emit_to(std::string_view target, std::string_view event, std::string_view payload_json);

}  // namespace lrk::shell
