#include "core/colour/hex_colour.h"

#include <array>
#include <optional>
#include <string>

namespace lrk::colour {

namespace {

// Unicode White_Space code points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The UTF-8 sequence that starts at `text[0]`; nullopt when it is malformed.
std::optional<Decoded> decode_front(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  return Decoded{c, length};
}

// The UTF-8 sequence that ends at the last byte of `text`; nullopt when it is malformed.
std::optional<Decoded> decode_back(std::string_view text) {
  std::size_t start = text.size();
  for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
    start = text.size() - n;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  auto decoded = decode_front(text.substr(start));
  if (!decoded || start + decoded->length != text.size()) return std::nullopt;
  return decoded;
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
    auto c = decode_front(text);
    if (!c || !is_white_space(c->code_point)) break;
    text.remove_prefix(c->length);
  }
  while (!text.empty()) {
    auto c = decode_back(text);
    if (!c || !is_white_space(c->code_point)) break;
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
