/*
 * Percent-encodes and decodes URL text. Each code point is tested against a named encode set, and
 * when it is a member it is written as the escaped bytes of its UTF-8 form.
 */
#include "core/url/encoding.h"

namespace lrk::url::detail {

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  // This reserves one byte per code point; multi-byte code points grow the string past it.
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

bool in_encode_set(char32_t c, EncodeSet set) {
  // Code points are tested from the widest set down; each set adds to a narrower one.
  if (c < 0x20 || c > 0x7E) return true;
  // For example, '/' is encoded under kUserinfo and the sets that fall into it, but kept as it is
  // under kPath and kQuery.
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kFormUrlencoded:
      if (c == '!' || (c >= '\'' && c <= ')') || c == '~') return true;
      [[fallthrough]];
    case EncodeSet::kComponent:
      if ((c >= '$' && c <= '&') || c == '+' || c == ',') return true;
      [[fallthrough]];
    case EncodeSet::kUserinfo:
      if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
          c == '|')
        return true;
      [[fallthrough]];
    case EncodeSet::kPath:
      if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
      [[fallthrough]];
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
  }
  // Reached only for a value outside the enumeration, which is then treated as a member and
  // encoded.
  return true;
}

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
void append_byte_escape(std::string& out, unsigned char b) {
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}
}  // namespace

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    // A non-member is always printable ASCII here, so one byte holds it.
    out.push_back(static_cast<char>(c));
    return;
  }
  // U+00E9 becomes the bytes C3 A9 and so "%C3%A9", written with upper-case hex digits.
  std::string bytes;
  append_utf8(bytes, c);
  for (char b : bytes) append_byte_escape(out, static_cast<unsigned char>(b));
}

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : decode_utf8(utf8)) append_percent_encoded(out, c, set);
  return out;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded: "%41" gives "A", while "%4G" or a trailing
    // "%4" is copied as it stands.
    if (in[i] == '%' && i + 2 < in.size() &&
        hex_value(static_cast<unsigned char>(in[i + 1])) >= 0 &&
        hex_value(static_cast<unsigned char>(in[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

}  // namespace lrk::url::detail
