/*
 * Compiles a pattern once into tokens, then matches texts against them byte by byte. parse makes
 * one token per star run, '?', escape, bracket set or other byte, and keeps the source for text().
 * matches walks the tokens and the text together, asking token_matches about each non-star token.
 */
#include "core/policy/glob.h"

#include <cstddef>

namespace lrk::policy {

Result<Glob> Glob::parse(std::string_view pattern) {
  Glob glob;
  glob.text_ = std::string(pattern);
  std::size_t i = 0;
  while (i < pattern.size()) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if (c == '*') {
      // Runs of stars mean the same as one star.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::kAnyRun) {
        glob.tokens_.push_back({.kind = Kind::kAnyRun});
      }
      ++i;
    } else if (c == '?') {
      glob.tokens_.push_back({.kind = Kind::kAnyOne});
      ++i;
    } else if (c == '\\') {
      // The next byte becomes a literal whatever it is, so "\*" matches only a star.
      if (i + 1 >= pattern.size()) return fail("glob '" + glob.text_ + "' ends with '\\'");
      glob.tokens_.push_back(
          {.kind = Kind::kLiteral, .literal = static_cast<unsigned char>(pattern[i + 1])});
      i += 2;
    } else if (c == '[') {
      Token set{.kind = Kind::kSet};
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        set.negated = true;
        ++j;
      }
      // A `]` right after the opening (and its negation) is a member, not the end.
      bool first = true;
      while (j < pattern.size() && (pattern[j] != ']' || first)) {
        first = false;
        auto low = static_cast<unsigned char>(pattern[j]);
        // A '-' forms a range only between two members: "[a-]" holds 'a' and '-', and "[-a]" holds
        // '-' and 'a'.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          auto high = static_cast<unsigned char>(pattern[j + 2]);
          if (high < low) return fail("glob '" + glob.text_ + "' has a reversed range");
          set.ranges.push_back({low, high});
          j += 3;
        } else {
          set.ranges.push_back({low, low});
          ++j;
        }
      }
      // "[]" fails here too, because its ']' counts as a member and no other ']' follows.
      if (j >= pattern.size()) return fail("glob '" + glob.text_ + "' has an unterminated '['");
      glob.tokens_.push_back(std::move(set));
      i = j + 1;
    } else {
      glob.tokens_.push_back({.kind = Kind::kLiteral, .literal = c});
      ++i;
    }
  }
  return glob;
}

bool Glob::token_matches(const Token& token, unsigned char c) {
  switch (token.kind) {
    case Kind::kLiteral:
      return c == token.literal;
    case Kind::kAnyOne:
      return true;
    case Kind::kSet: {
      bool in = false;
      // Negation flips the membership test: "[!a-z]" on 'q' finds it in a range, so the token
      // fails.
      for (const auto& range : token.ranges) in = in || (range.first <= c && c <= range.last);
      return in != token.negated;
    }
    case Kind::kAnyRun:
      return false;
  }
  return false;
}

bool Glob::matches(std::string_view text) const {
  // Greedy matching with one remembered star: since a star matches any run, retrying only the
  // most recent star is enough, which keeps the work within pattern length times text length.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = tokens_.size();  // none yet
  std::size_t star_text = 0;
  // On a mismatch after a star, the star takes one more byte from where it began. For example,
  // "*c" on "acbc" matches 'c' at position 1, meets 'b' with no token left, and retries until the
  // star covers "acb".
  while (t < text.size()) {
    const auto c = static_cast<unsigned char>(text[t]);
    if (p < tokens_.size() && tokens_[p].kind == Kind::kAnyRun) {
      star = p++;
      star_text = t;
    } else if (p < tokens_.size() && token_matches(tokens_[p], c)) {
      ++p;
      ++t;
    } else if (star != tokens_.size()) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Kind::kAnyRun) ++p;
  return p == tokens_.size();
}

}  // namespace lrk::policy
