#include "core/colour/hex_colour.h"

#include <array>
#include <optional>
#include <string>

#include "core/text/utf8.h"

namespace lrk::colour {

namespace {

// Unicode White_Space code points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    auto c = text::decode_front(text);
    if (!c || !is_white_space(c->value)) break;
    text.remove_prefix(c->length);
  }
  while (!text.empty()) {
    auto c = text::decode_back(text);
    if (!c || !is_white_space(c->value)) break;
    text.remove_suffix(c->length);
  }
  return text;
}

Result<Rgba> parse_hex_colour(std::string_view text) {
  // 1. Surrounding white space does not count.
  std::string_view digits = trim_white_space(text);
  // 2. One leading "#" is optional.
  if (digits.starts_with('#')) digits.remove_prefix(1);
  // 3. Spell the colour out as eight digits: red, green, blue, alpha.
  std::string full;
  switch (digits.size()) {
    case 3:
      for (char c : digits) full.append(2, c);
      full += "ff";
      break;
    case 6:
      full = std::string(digits) + "FF";
      break;
    case 8:
      full = digits;
      break;
    default:
      return fail(std::string(kBadLength));
  }
  // 4. Read the pairs left to right; the first bad pair ends the parse.
  std::array<std::uint8_t, 4> components{};
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto high = hex_digit(full[2 * i]);
    const auto low = hex_digit(full[2 * i + 1]);
    if (!high || !low) return fail(std::string(kBadDigit));
    components[i] = static_cast<std::uint8_t>(*high * 16 + *low);
  }
  return Rgba{components[0], components[1], components[2], components[3]};
}

}  // namespace lrk::colour
