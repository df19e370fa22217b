// application/x-www-form-urlencoded decoding, as the sign-in check reads a query.
#include "core/url/form_urlencoded.h"

#include <gtest/gtest.h>

namespace lrk::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, Cases) {
  const struct {
    const char* input;
    Pairs expected;
  } cases[] = {
      {"", {}},
      {"&&&", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a", {{"a", ""}}},
      {"=v", {{"", "v"}}},
      {"=", {{"", ""}}},
      {"a=b=c", {{"a", "b=c"}}},  // split at the first "=" only
      {"a+b=c+d", {{"a b", "c d"}}},
      {"a%2Bb=%2b", {{"a+b", "+"}}},  // an encoded "+" stays a plus
      {"k=%zz%4", {{"k", "%zz%4"}}},  // malformed escapes stay as written
      {"redirect_to=larkfold%3A%2F%2Fauth-callback%2Fdone",
       {{"redirect_to", "larkfold://auth-callback/done"}}},
      {"x=%C3%A9", {{"x", "\xC3\xA9"}}},
      // Invalid UTF-8 after decoding: one U+FFFD per maximal invalid subsequence.
      {"x=%FF", {{"x", "\xEF\xBF\xBD"}}},
      {"x=%C3", {{"x", "\xEF\xBF\xBD"}}},
      {"x=%E2%82", {{"x", "\xEF\xBF\xBD"}}},
      {"x=%ED%A0%80", {{"x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},  // a surrogate
      {"%EF%BB%BFa=1",
       {{"\xEF\xBB\xBF"
         "a",
         "1"}}},                                // a byte order mark is kept
      {"a=1&&a=2&", {{"a", "1"}, {"a", "2"}}},  // repeated names keep their order
      {"a=%00", {{"a", std::string(1, '\0')}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_form_urlencoded(c.input), c.expected) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace lrk::url
