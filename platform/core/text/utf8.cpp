/*
 * Implements the shared UTF-8 decoder around decode_at, which reads one sequence at an offset and
 * reports its code point, byte length and validity. The front, back, validity and replacing
 * decoders all step through input by the reported length. As a result, each ill-formed stretch is
 * consumed as its maximal ill-formed subpart. append_utf8 is the matching encoder.
 */
#include "core/text/utf8.h"

namespace lrk::text {

namespace {

// For an invalid step, value is U+FFFD and length counts the bytes consumed, which is at least 1,
// so a loop always advances.
struct Step {
  char32_t value;
  std::size_t length;  // of the sequence, or of the maximal ill-formed subpart
  bool valid;
};

// Decodes the sequence at `bytes[at]` by the table of well-formed byte sequences (Unicode 3.9,
// table 3-7): the range of the second byte depends on the lead byte, which rules out overlong
// forms, surrogates and values past U+10FFFF without a separate check.
Step decode_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0Fu;
    // These narrow the second byte's range: E0 needs A0-BF (no overlong forms), ED needs 80-9F (no
    // surrogates), F0 needs 90-BF, and F4 needs 80-8F (nothing past U+10FFFF).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5-FF and stray continuation bytes are each ill-formed on their own, as a single
    // byte.
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // The length k stops before the offending or missing byte. E0 80 gives a one-byte subpart,
    // because 80 is outside E0's range, while a truncated E2 82 at the end gives two bytes.
    if (at + k >= bytes.size()) return {kReplacementCharacter, k, false};
    const unsigned char next = byte(at + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return {kReplacementCharacter, k, false};
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  return {value, need + 1, true};
}

}  // namespace

std::optional<CodePoint> decode_front(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const Step step = decode_at(bytes, 0);
  if (!step.valid) return std::nullopt;
  return CodePoint{step.value, step.length};
}

std::optional<CodePoint> decode_back(std::string_view bytes) {
  std::size_t start = bytes.size();
  // Walks back at most four bytes to the last byte that is not a continuation byte. On empty input
  // start stays 0, and decode_front returns nullopt.
  for (std::size_t n = 1; n <= 4 && n <= bytes.size(); ++n) {
    start = bytes.size() - n;
    if ((static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80) break;
  }
  auto decoded = decode_front(bytes.substr(start));
  // The sequence must end exactly at the last byte. For "a" followed by a lone 80, the walk stops
  // at "a", which decodes with length 1 and leaves one byte over.
  if (!decoded || start + decoded->length != bytes.size()) return std::nullopt;
  return decoded;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Step step = decode_at(bytes, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step step = decode_at(bytes, i);
    out.push_back(step.value);
    i += step.length;
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  // Valid input is copied unchanged; otherwise each invalid step emits exactly one U+FFFD.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const Step step = decode_at(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    i += step.length;
  }
  return out;
}

// For example, U+00E9 takes the two-byte branch: 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F)
// gives 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace lrk::text
