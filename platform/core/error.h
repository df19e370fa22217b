#pragma once
// A failure as a value: one short text that says what went wrong.
#include <expected>
#include <string>
#include <utility>

namespace lrk {

struct Error {
  std::string text;
};

template <typename T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error{std::move(text)});
}

}  // namespace lrk
