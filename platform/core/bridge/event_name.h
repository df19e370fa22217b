#pragma once
// The names of events that pages and larkfold send each other ("lrk:theme", "deep-link://new-url").
#include <string_view>

namespace lrk::bridge {

// Event names are non-empty and use ASCII letters, digits and "-", "/", ":", "_".
[[nodiscard]] bool is_valid_event_name(std::string_view name);

}  // namespace lrk::bridge
