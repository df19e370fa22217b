/*
 * Checks Glob::parse and matches against a table of pattern and text pairs, a list of malformed
 * patterns, and a many-star pattern run over a long text.
 */
#include "core/policy/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace lrk::policy {
namespace {

// One table row: matches is the result expected when the whole of text is matched against pattern.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(Glob, MatchesWholeTexts) {
  // These rows show several rules. A match covers the whole text, and case counts. Both * and **
  // cross a slash. [! and [^ both negate a class. A ] placed first in a class is literal, and a
  // backslash makes the next character literal.
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"win-*", "win-", true},
      {"win-*", "win-a/b", true},
      {"https://**", "https://larkfold.app/a/b?c=d#e", true},
      {"https://**", "https:/x", false},
      {"https://**", "http://larkfold.app/", false},
      {"https://**", " https://larkfold.app/", false},
      {"mailto:*", "mailto:someone@example.com?subject=a/b", true},
      {"mailto:*", "tel:+123", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.txt", "a.txt.bak", false},
      {"?", "x", true},
      {"?", "", false},
      {"[abc]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
  };
  for (const auto& c : cases) {
    auto glob = Glob::parse(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(Glob, RefusesMalformedPatterns) {
  // Each of these fails to parse: an unclosed class, a trailing backslash, a reversed range, and a
  // class cut off after its negation mark.
  for (const char* bad : {"[main", "main\\", "[z-a]", "[!"}) {
    EXPECT_FALSE(Glob::parse(bad)) << bad;
  }
}

TEST(Glob, ManyStarsAgainstALongTextFinishQuickly) {
  // Backtracking over every star would take exponential time here.
  auto glob = Glob::parse("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  // The text holds 20000 a characters and no b, so the match must fail.
  EXPECT_FALSE(glob->matches(std::string(20000, 'a')));
}

}  // namespace
}  // namespace lrk::policy
