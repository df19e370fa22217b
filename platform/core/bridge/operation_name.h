#pragma once
// Operation names as they arrive in a call's path ("/event.emit", "/start_web_auth").
#include <cstddef>
#include <string>
#include <string_view>

namespace lrk::bridge {

inline constexpr std::size_t kMaxOperationName = 128;

// The path of a call's URL without its leading "/", percent-decoded. The result is bytes: it may
// be anything, and is_operation_name decides whether it names an operation at all.
[[nodiscard]] std::string operation_from_path(std::string_view path);

// Operation names are 1 to kMaxOperationName ASCII letters, digits and the characters ".:_-".
[[nodiscard]] bool is_operation_name(std::string_view name);

}  // namespace lrk::bridge
