#pragma once
// Code points, UTF-8 and percent-encoding as URLs use them.
#include <string>
#include <string_view>

#include "core/text/ascii.h"
#include "core/text/utf8.h"

namespace lrk::url::detail {

// UTF-8 and ASCII case folding come from the program's one text module. decode_utf8 keeps a
// leading byte order mark: callers strip it when needed.
using text::append_utf8;
using text::ascii_lower;
using text::decode_utf8;
using text::kReplacementCharacter;
[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

// The percent-encode sets, each one a superset of the one before it (except kSpecialQuery and
// kFragment, which branch off kQuery and kC0Control).
enum class EncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

[[nodiscard]] bool in_encode_set(char32_t code_point, EncodeSet set);
// Appends the code point, UTF-8 percent-encoded when it is in the set.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);
[[nodiscard]] std::string percent_encode(std::string_view utf8, EncodeSet set);
// Percent-decodes bytes: "%" followed by two hex digits becomes that byte, everything else stays.
[[nodiscard]] std::string percent_decode(std::string_view input);

[[nodiscard]] constexpr bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(char32_t c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
[[nodiscard]] constexpr int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace lrk::url::detail
