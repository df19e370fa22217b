#pragma once
#include <string>
#include <string_view>

namespace lrk::text {

// `text` with the ASCII letters A-Z lower-cased; every other byte stays as it is.
[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace lrk::text
