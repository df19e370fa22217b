#include "core/bridge/event_name.h"

#include <algorithm>

#include "core/url/encoding.h"

namespace lrk::bridge {

// Accepts only a non-empty name whose every character is an ASCII letter, a digit or one of
// "-/:_".
bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return url::detail::is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

}  // namespace lrk::bridge
