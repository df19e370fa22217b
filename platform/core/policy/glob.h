#pragma once
// Glob patterns over whole texts, as the access policy uses them for window labels and for the
// URLs that the external opener may open. `*` (and `**`) matches any run of characters, `?` one
// character, `[abc]`, `[a-z]` and `[!a-z]` (or `[^a-z]`) one character of a set, and `\x` the
// character x itself. Matching compares bytes and is case-sensitive.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::policy {

class Glob {
 public:
  // Fails on an unterminated `[` set or a trailing `\`.
  [[nodiscard]] static Result<Glob> parse(std::string_view pattern);

  // True when the pattern matches the whole of `text`.
  [[nodiscard]] bool matches(std::string_view text) const;

  const std::string& text() const { return text_; }

 private:
  enum class Kind { kLiteral, kAnyOne, kAnyRun, kSet };
  struct Range {
    unsigned char first;
    unsigned char last;
  };
  struct Token {
    Kind kind;
    unsigned char literal = 0;
    bool negated = false;
    std::vector<Range> ranges = {};
  };

  Glob() = default;
  [[nodiscard]] static bool token_matches(const Token& token, unsigned char c);

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace lrk::policy
