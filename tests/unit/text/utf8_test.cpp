// The one UTF-8 decoder: well-formedness and the replacement of ill-formed bytes, maximal
// subpart by maximal subpart, as web engines decode.
#include <gtest/gtest.h>

#include <string>

#include "core/text/utf8.h"

namespace lrk::text {
namespace {

// One table row holds the input bytes, whether is_valid_utf8 accepts them, and what to_valid_utf8
// turns them into.
struct Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string repaired;  // to_valid_utf8
};

// These are the three bytes of the replacement character, appended once per rejected subpart in
// the expected repairs.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, WellFormednessAndRepair) {
  // Each rejected byte of an overlong, surrogate or out-of-range sequence gets its own
  // replacement, so "\xC0\xAF" becomes two. A truncated prefix that was valid so far becomes one.
  const Case cases[] = {
      {"empty", "", true, ""},
      {"ascii", "deep-link", true, "deep-link"},
      {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", false, "a" + kFffd + "z"},
      {"invalid lead FF", "\xFF", false, kFffd},
      {"overlong slash", "\xC0\xAF", false, kFffd + kFffd},
      {"overlong three bytes", "\xE0\x80\xAF", false, kFffd + kFffd + kFffd},
      {"surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
      // A cut sequence is one maximal subpart: one replacement character.
      {"truncated four bytes", "\xF0\x9F\x98", false, kFffd},
      {"truncated then ascii", "\xE2\x82z", false, kFffd + "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(to_valid_utf8(c.bytes), c.repaired);
    // Whatever the input, the repaired text must itself pass the validity check.
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.bytes)));
  }
}

TEST(Utf8, DecodesFromEitherEnd) {
  const std::string text = "\xC3\xA9x\xE2\x82\xAC";
  auto front = decode_front(text);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->value, U'\u00E9');
  EXPECT_EQ(front->length, 2u);
  auto back = decode_back(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, U'\u20AC');
  EXPECT_EQ(back->length, 3u);
  EXPECT_FALSE(decode_front(""));
  // A text that ends in a cut sequence gives nothing from the back rather than a replacement
  // value.
  EXPECT_FALSE(decode_back("x\xE2\x82"));
  EXPECT_EQ(decode_utf8("a\xFF"), (std::u32string{U'a', kReplacementCharacter}));
}

}  // namespace
}  // namespace lrk::text
