/*
 * Tests decode_theme_payload, which reads the JSON text of an lrk:theme event into an optional bg
 * string and a dark flag. It also tests plan_theme_change, which turns the same text into the
 * background colour, log line and dark value to apply. The payload is either an object with a
 * required boolean dark and an optional string-or-null bg, or a two-element array in that order.
 * Any other JSON, and any text that is not strict JSON, is an error. plan_theme_change fails only
 * on such errors; a bg that is not a valid colour goes into bg_error_line while dark still
 * applies.
 */
#include "desktop/theme_payload.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace lrk::desktop {
namespace {

struct PayloadCase {
  std::string_view json;
  bool ok;
  std::optional<std::string> bg;
  bool dark;
  std::string_view error_part;  // a part of the error text, for failures
};

TEST(ThemePayload, Decoding) {
  // An empty error_part matches any text, so for the empty input only the non-empty check below
  // applies. A duplicate is refused for any top-level key, known or not. Wrong types and wrong
  // array lengths are named in the error, such as `dark` or invalid length 3.
  const PayloadCase cases[] = {
      {R"({"bg": "#112233", "dark": false})", true, "#112233", false, ""},
      {R"({"dark": true})", true, std::nullopt, true, ""},
      {R"({"bg": null, "dark": true})", true, std::nullopt, true, ""},
      {R"({"dark": false, "bg": " #FFF "})", true, " #FFF ", false, ""},
      // Other keys, of any type, are ignored; keys are case-sensitive.
      {R"({"dark": true, "accent": [1, {"x": 2}], "Dark": "no", "BG": 5})", true, std::nullopt,
       true, ""},
      // Escapes decode; the colour text is kept as sent.
      {R"({"bg": "\u0023fff\t", "dark": true})", true, "#fff\t", true, ""},
      // The array form: bg first, dark second.
      {R"(["#abc", true])", true, "#abc", true, ""},
      {R"([null, false])", true, std::nullopt, false, ""},
      {" \n{\"dark\": true}\r\n ", true, std::nullopt, true, ""},
      // A duplicate key in the nested value of an ignored key is not the payload's own key.
      {R"({"dark": true, "extra": {"a": 1, "a": 2}})", true, std::nullopt, true, ""},

      {R"({"bg": "#fff"})", false, {}, false, "missing field `dark`"},
      {R"({})", false, {}, false, "missing field `dark`"},
      {R"({"dark": true, "dark": false})", false, {}, false, "duplicate field `dark`"},
      {R"({"bg": "#fff", "dark": true, "bg": "#000"})", false, {}, false, "duplicate field `bg`"},
      {R"({"dark": true, "x": 1, "x": 1})", false, {}, false, "duplicate field `x`"},
      {R"({"dark": 1})", false, {}, false, "`dark`"},
      {R"({"dark": "true"})", false, {}, false, "`dark`"},
      {R"({"dark": null})", false, {}, false, "`dark`"},
      {R"({"bg": 17, "dark": true})", false, {}, false, "`bg`"},
      {R"({"bg": ["#fff"], "dark": true})", false, {}, false, "`bg`"},
      {R"(["#fff"])", false, {}, false, "invalid length 1"},
      {R"(["#fff", true, 1])", false, {}, false, "invalid length 3"},
      {R"([])", false, {}, false, "invalid length 0"},
      {R"([true, "#fff"])", false, {}, false, "`bg`"},
      {R"(["#fff", null])", false, {}, false, "`dark`"},
      {"null", false, {}, false, "null"},
      {"", false, {}, false, ""},
      {R"("#fff")", false, {}, false, "string"},
      {"true", false, {}, false, "boolean"},
      {"42", false, {}, false, "number"},
      // Strict JSON of the whole text: nothing after the value, no comments, no extensions.
      {R"({"dark": true} x)", false, {}, false, "parse error"},
      {R"({"dark": true}{})", false, {}, false, "parse error"},
      {R"({"dark": true,})", false, {}, false, "parse error"},
      {R"({'dark': true})", false, {}, false, "parse error"},
      {R"({"dark": true /* c */})", false, {}, false, "parse error"},
      {R"({"dark": True})", false, {}, false, "parse error"},
      {R"({"bg": "\ud800", "dark": true})", false, {}, false, "parse error"},
      {"{\"bg\": \"\xff\", \"dark\": true}", false, {}, false, "parse error"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_theme_payload(c.json);
    if (c.ok) {
      ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().text;
      EXPECT_EQ(decoded->bg, c.bg) << c.json;
      EXPECT_EQ(decoded->dark, c.dark) << c.json;
    } else {
      ASSERT_FALSE(decoded) << c.json << " decoded";
      // This check is needed because find with an empty error_part matches at position 0.
      EXPECT_FALSE(decoded.error().text.empty()) << c.json;
      EXPECT_NE(decoded.error().text.find(c.error_part), std::string::npos)
          << c.json << ": " << decoded.error().text;
    }
  }
}

TEST(ThemePayload, ParseErrorsDropTheLibraryTag) {
  auto decoded = decode_theme_payload(R"({"dark": true} trailing)");
  ASSERT_FALSE(decoded);
  // The message keeps the parser's wording but drops its bracketed exception tag.
  EXPECT_FALSE(decoded.error().text.starts_with("[json.exception"));
}

struct ChangeCase {
  std::string_view json;
  // This is nullopt when no colour is to be set, because bg was absent or null or because it did
  // not parse.
  std::optional<colour::Rgba> background;
  std::optional<std::string_view> log;  // the one line written, if any
  std::optional<bool> dark;             // nullopt: nothing changes
};

TEST(ThemeChange, WhatAnEventAsksFor) {
  const ChangeCase cases[] = {
      {R"({"bg": "#112233", "dark": false})", colour::Rgba{0x11, 0x22, 0x33, 0xff}, std::nullopt,
       false},
      {R"({"dark": true})", std::nullopt, std::nullopt, true},
      {R"({"bg": null, "dark": false})", std::nullopt, std::nullopt, false},
      {R"({"bg": "#00000000", "dark": true})", colour::Rgba{0, 0, 0, 0}, std::nullopt, true},
      // A bad colour is logged as sent, and the theme still applies.
      {R"({"bg": " #12345", "dark": false})", std::nullopt,
       "[theme] invalid bg ' #12345': Invalid hex color length, must be either 3, 6 or 8, for "
       "example: #fff, #ffffff, or #ffffffff",
       false},
      {R"({"bg": "#12345g", "dark": true})", std::nullopt,
       "[theme] invalid bg '#12345g': invalid digit found in string", true},
      {R"(["#caf\u00e91", true])", std::nullopt,
       "[theme] invalid bg '#caf\u00e91': invalid digit found in string", true},
      // Control characters are escaped so the line stays one line.
      {R"({"bg": "#ff\nf", "dark": true})", std::nullopt,
       "[theme] invalid bg '#ff\\u{a}f': Invalid hex color length, must be either 3, 6 or 8, for "
       "example: #fff, #ffffff, or #ffffffff",
       true},
  };
  for (const auto& c : cases) {
    auto change = plan_theme_change(c.json);
    ASSERT_TRUE(change) << c.json << ": " << change.error().text;
    EXPECT_EQ(change->background, c.background) << c.json;
    EXPECT_EQ(change->bg_error_line, c.log) << c.json;
    EXPECT_EQ(change->dark, c.dark) << c.json;
  }
}

TEST(ThemeChange, MalformedPayloadChangesNothing) {
  // Each kind of malformed payload is covered: a missing field, JSON null, empty text, a trailing
  // value, a duplicate key, and a JSON string whose content is an object.
  for (std::string_view json : {R"({"bg": "#fff"})", "null", "", R"({"dark": true} 1)",
                                R"({"dark": true, "dark": true})", R"("{\"dark\": true}")"}) {
    auto change = plan_theme_change(json);
    ASSERT_FALSE(change) << json;
    EXPECT_TRUE(change.error().text.starts_with("[theme] malformed lrk:theme payload: "))
        << change.error().text;
    EXPECT_EQ(change.error().text.find('\n'), std::string::npos) << change.error().text;
  }
  // The full text is the prefix followed by the decoder's own message.
  EXPECT_EQ(plan_theme_change(R"({"bg": "#fff"})").error().text,
            "[theme] malformed lrk:theme payload: missing field `dark`");
}

}  // namespace
}  // namespace lrk::desktop
