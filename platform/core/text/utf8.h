#pragma once
// UTF-8 as larkfold reads it: one decoder for the whole program.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lrk::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes it takes
};

// The well-formed sequence at the front of `bytes`; nullopt when it is empty or malformed
// (overlong forms, surrogates and values past U+10FFFF are malformed).
[[nodiscard]] std::optional<CodePoint> decode_front(std::string_view bytes);

// The well-formed sequence that ends at the last byte of `bytes`; nullopt when malformed.
[[nodiscard]] std::optional<CodePoint> decode_back(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes`; every maximal ill-formed subsequence becomes U+FFFD, as the URL Standard and
// web engines decode.
[[nodiscard]] std::u32string decode_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace lrk::text
