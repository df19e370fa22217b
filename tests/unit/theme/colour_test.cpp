#include "core/colour/hex_colour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace lrk::colour {
namespace {

struct ColourCase {
  std::string_view text;
  std::optional<Rgba> colour;  // nullopt: the error below
  std::string_view error;
};

TEST(HexColour, Grammar) {
  const ColourCase cases[] = {
      // Three digits double each digit and are opaque; six digits with or without "#" agree.
      {"#fff", Rgba{255, 255, 255, 255}, ""},
      {"#a1C", Rgba{0xaa, 0x11, 0xcc, 255}, ""},
      {"ffffff", Rgba{255, 255, 255, 255}, ""},
      {"aa11cc", Rgba{0xaa, 0x11, 0xcc, 255}, ""},
      {" #FFFFFF ", Rgba{255, 255, 255, 255}, ""},
      {"#112233", Rgba{0x11, 0x22, 0x33, 255}, ""},
      // Eight digits carry their own alpha, down to fully transparent.
      {"#11223300", Rgba{0x11, 0x22, 0x33, 0}, ""},
      {"#0f0f1080", Rgba{15, 15, 16, 0x80}, ""},
      // Unicode white space on both sides: tab, new line, no-break space, ideographic space.
      {"\t\n#fff\r ", Rgba{255, 255, 255, 255}, ""},
      {"\u00a0#000\u3000", Rgba{0, 0, 0, 255}, ""},
      {"\u2028ABCDEF\u205f", Rgba{0xab, 0xcd, 0xef, 255}, ""},
      // Wrong lengths, counted after trimming and the one "#".
      {"#fffff", std::nullopt, kBadLength},
      {"12345", std::nullopt, kBadLength},
      {"", std::nullopt, kBadLength},
      {"#", std::nullopt, kBadLength},
      {"   ", std::nullopt, kBadLength},
      {"##fff", std::nullopt, kBadLength},
      {"#fffffffff", std::nullopt, kBadLength},
      {"#ff ff", std::nullopt, kBadLength},
      // The right length with something that is not a hexadecimal digit.
      {"#ffffgf", std::nullopt, kBadDigit},
      {"#ggg", std::nullopt, kBadDigit},
      {"##fffff", std::nullopt, kBadDigit},
      {"+f+f+f", std::nullopt, kBadDigit},
      {"#ff fff", std::nullopt, kBadDigit},
      {"0x1234", std::nullopt, kBadDigit},
      // A multi-byte character counts its bytes: "é" is two, so "#é1" has three and "é1234"
      // six, and neither byte is a digit. Zero-width space (three bytes) is not white space.
      {"#\u00e91", std::nullopt, kBadDigit},
      {"\u00e91234", std::nullopt, kBadDigit},
      {"\u00e9\u00e9", std::nullopt, kBadLength},
      {"\u200bff", std::nullopt, kBadLength},
      {"\u200bfff", std::nullopt, kBadDigit},
  };
  for (const auto& c : cases) {
    auto parsed = parse_hex_colour(c.text);
    if (c.colour) {
      ASSERT_TRUE(parsed) << "'" << c.text << "': " << parsed.error().text;
      EXPECT_EQ(*parsed, *c.colour) << "'" << c.text << "'";
    } else {
      ASSERT_FALSE(parsed) << "'" << c.text << "' parsed";
      EXPECT_EQ(parsed.error().text, c.error) << "'" << c.text << "'";
    }
  }
}

TEST(HexColour, ExactErrorTexts) {
  EXPECT_EQ(parse_hex_colour("#abcde").error().text,
            "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, "
            "or #ffffffff");
  EXPECT_EQ(parse_hex_colour("#abcdeZ").error().text, "invalid digit found in string");
}

TEST(HexColour, TrimsOnlyWellFormedWhiteSpace) {
  EXPECT_EQ(trim_white_space("\u0085x\u1680"), "x");
  EXPECT_EQ(trim_white_space("\u2000\u200a"), "");
  // An overlong encoding of a space (C0 A0) and a lone continuation byte are not white space.
  EXPECT_EQ(trim_white_space("\xc0\xa0x"), "\xc0\xa0x");
  EXPECT_EQ(trim_white_space("x\xa0"), "x\xa0");
}

}  // namespace
}  // namespace lrk::colour
