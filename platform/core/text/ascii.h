#pragma once
// ASCII case folding, as the web's case-insensitive comparisons use it.
#include <string>
#include <string_view>

namespace lrk::text {

// The code point with A-Z lower-cased; every other code point stays as it is.
[[nodiscard]] constexpr char32_t ascii_lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// `text` with the ASCII letters A-Z lower-cased; every other byte stays as it is.
[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<char32_t>(c)));
  return out;
}

}  // namespace lrk::text
