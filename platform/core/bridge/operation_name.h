#pragma once
// A call as its URL carries it: "lrk-ipc://bridge/<operation>?<arguments>", both parts
// percent-encoded by the page side. A request's body is never part of a call.
#include <cstddef>
#include <string>
#include <string_view>

namespace lrk::bridge {

inline constexpr std::size_t kMaxOperationName = 128;

struct CallText {
  std::string operation;  // percent-decoded path without its leading "/": any bytes at all
  std::string arguments;  // percent-decoded query: JSON text, or empty for no arguments
};

// Splits a call URL into its operation name and its arguments; a fragment is ignored.
[[nodiscard]] CallText call_from_url(std::string_view url);

// Operation names are 1 to kMaxOperationName ASCII letters, digits and the characters ".:_-".
[[nodiscard]] bool is_operation_name(std::string_view name);

}  // namespace lrk::bridge
