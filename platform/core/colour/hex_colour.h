#pragma once
// Hexadecimal colour texts: "#fff", "ffffff", "#ffffff80", with or without the "#", surrounded
// by any white space.
#include <cstdint>
#include <string_view>

#include "core/colour/rgba.h"
#include "core/error.h"

namespace lrk::colour {

inline constexpr std::string_view kBadLength =
    "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff";
inline constexpr std::string_view kBadDigit = "invalid digit found in string";

// Reads a colour text. Three digits stand for six (each doubled) with full opacity, six digits
// are opaque, eight carry their own alpha. Lengths count bytes, so a multi-byte character never
// passes as a digit.
[[nodiscard]] Result<Rgba> parse_hex_colour(std::string_view text);

// `text` without leading and trailing Unicode White_Space. `text` must be UTF-8; a malformed
// sequence at either end stops the trimming there.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace lrk::colour
