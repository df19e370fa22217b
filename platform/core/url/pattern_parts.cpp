/*
 * Turns a URL pattern string into a list of parts and back again. tokenize splits the code points
 * into tokens in strict or lenient mode. parse_pattern_string tokenizes strictly and feeds the
 * tokens to PatternParser, which gathers fixed text in pending_ and emits parts, passing each
 * fixed text, prefix and suffix through the caller's encoding callback. generate_pattern_string
 * writes parts back as pattern text, adding braces, escapes and explicit regular expressions only
 * where a shorter form would parse differently. Segment and full wildcards are recognised by
 * comparing a part's regular expression with the generated wildcard text.
 */
#include "core/url/pattern_parts.h"

#include <unicode/uchar.h>

#include <optional>
#include <string>

#include "core/url/encoding.h"

namespace lrk::url::detail {

// Group names follow identifier rules: the first code point is "$", "_" or ID_Start; later ones
// are "$", ZWNJ, ZWJ or ID_Continue.
bool is_valid_name_code_point(char32_t c, bool first) {
  const auto cp = static_cast<UChar32>(c);
  if (first) return c == '$' || c == '_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

Result<std::vector<Token>> tokenize(std::u32string_view in, TokenizePolicy policy) {
  std::vector<Token> tokens;
  const size_t n = in.size();
  size_t index = 0;
  // Every token records the index where it started. add then moves index to next, which may skip
  // more than one code point.
  auto add = [&](TokenType type, size_t next, size_t value_pos, size_t value_len) {
    tokens.push_back(Token{type, index, std::u32string(in.substr(value_pos, value_len))});
    index = next;
  };
  // An invalid construct is an error in strict mode and one invalid-char token in lenient mode.
  auto tokenizing_error = [&](size_t next, size_t value_pos) -> bool {
    if (policy == TokenizePolicy::kStrict) return false;
    add(TokenType::kInvalidChar, next, value_pos, next - value_pos);
    return true;
  };
  while (index < n) {
    const char32_t c = in[index];
    const size_t next = index + 1;
    if (c == '*') {
      add(TokenType::kAsterisk, next, index, 1);
    } else if (c == '+' || c == '?') {
      add(TokenType::kOtherModifier, next, index, 1);
    } else if (c == '\\') {
      // A backslash as the last code point has nothing to escape.
      if (index == n - 1) {
        if (!tokenizing_error(next, index)) return fail("invalid pattern: trailing backslash");
        continue;
      }
      // The token's value is the escaped code point alone, and index jumps past both code points.
      add(TokenType::kEscapedChar, next + 1, next, 1);
    } else if (c == '{') {
      add(TokenType::kOpen, next, index, 1);
    } else if (c == '}') {
      add(TokenType::kClose, next, index, 1);
    } else if (c == ':') {
      // The name runs up to the first code point that is not a valid name code point. A ":" with
      // no name after it, as in ":/", is an error; in lenient mode only the ":" becomes an
      // invalid-char token.
      size_t pos = next;
      while (pos < n && is_valid_name_code_point(in[pos], pos == next)) ++pos;
      if (pos <= next) {
        if (!tokenizing_error(next, index)) return fail("invalid pattern: empty group name");
        continue;
      }
      add(TokenType::kName, pos, next, pos - next);
    } else if (c == '(') {
      // Scans a regular-expression group up to its matching ")". Non-ASCII code points, a "?"
      // right after the opening "(", and a nested "(" not followed by "?" are errors. Backslash
      // pairs are skipped whole, so an escaped ")" does not close the group.
      int depth = 1;
      size_t pos = next;
      bool error = false;
      while (pos < n) {
        const char32_t r = in[pos];
        if (r > 0x7F || (pos == next && r == '?')) {
          error = true;
          break;
        }
        if (r == '\\') {
          if (pos == n - 1 || in[pos + 1] > 0x7F) {
            error = true;
            break;
          }
          pos += 2;
          continue;
        }
        if (r == ')') {
          --depth;
          if (depth == 0) {
            ++pos;
            break;
          }
        } else if (r == '(') {
          ++depth;
          if (pos == n - 1 || in[pos + 1] != '?') {
            error = true;
            break;
          }
        }
        ++pos;
      }
      // An unclosed group leaves depth above zero, and "()" has an empty body. The token value
      // excludes both parentheses, so "(\d+)" yields "\d+".
      if (error || depth != 0 || pos - next - 1 == 0) {
        if (!tokenizing_error(next, index)) return fail("invalid pattern: bad group");
        continue;
      }
      add(TokenType::kRegexp, pos, next, pos - next - 1);
    } else {
      add(TokenType::kChar, next, index, 1);
    }
  }
  // The parser's loop ends by consuming this end token.
  tokens.push_back(Token{TokenType::kEnd, n, U""});
  return tokens;
}

namespace {

// Backslash-escapes regular-expression syntax, so the delimiter appears literally inside the
// segment wildcard's character class.
std::u32string escape_regexp_string(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : s) {
    if (std::u32string_view(U".+*?^${}()[]|/\\").find(c) != std::u32string_view::npos)
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Backslash-escapes the code points that pattern syntax would read as modifiers, names, groups or
// escapes.
std::u32string escape_pattern_string(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : s) {
    if (std::u32string_view(U"+*?:{}()\\").find(c) != std::u32string_view::npos)
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// With the delimiter "/", this gives "[^\/]+?", the text add_part compares against to recognise a
// segment wildcard.
std::u32string segment_wildcard_regexp(const PatternOptions& options) {
  return U"[^" + escape_regexp_string(options.delimiter) + U"]+?";
}

constexpr std::u32string_view kFullWildcardRegexp = U".*";

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode) {}

  // Each pass tries these forms in order: a char followed by a name or group, plain or escaped
  // fixed text, a braced group, and finally the end token. Any other token fails.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::kChar);
      const Token* name_token = try_consume(TokenType::kName);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::u32string prefix = char_token ? char_token->value : U"";
        // Only the configured prefix, such as "/" in "/:id", is attached to the group. Any other
        // preceding char, as in "-:id", stays fixed text.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        // Pending fixed text must become its own part before the group's part, which keeps the
        // parts in source order.
        if (auto r = flush_pending(); !r) return std::unexpected(r.error());
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, U"", modifier); !r)
          return std::unexpected(r.error());
        continue;
      }
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::kEscapedChar);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::kOpen) != nullptr) {
        std::u32string prefix = consume_text();
        const Token* name = try_consume(TokenType::kName);
        const Token* rw = try_consume_regexp_or_wildcard(name);
        std::u32string suffix = consume_text();
        if (try_consume(TokenType::kClose) == nullptr) return fail("invalid pattern: unclosed {");
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name, rw, suffix, modifier); !r)
          return std::unexpected(r.error());
        continue;
      }
      // Reached only when no other rule consumed a token.
      if (auto r = flush_pending(); !r) return std::unexpected(r.error());
      if (try_consume(TokenType::kEnd) == nullptr) return fail("invalid pattern: unexpected token");
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* t = try_consume(TokenType::kOtherModifier);
    return t ? t : try_consume(TokenType::kAsterisk);
  }
  // A "*" counts as a full wildcard only when no name precedes it. After a name it is left for
  // try_consume_modifier, so ":id*" is a repeated name, not a name followed by a wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::kRegexp);
    if (name_token == nullptr && t == nullptr) t = try_consume(TokenType::kAsterisk);
    return t;
  }
  std::u32string consume_text() {
    std::u32string out;
    for (;;) {
      const Token* t = try_consume(TokenType::kChar);
      if (t == nullptr) t = try_consume(TokenType::kEscapedChar);
      if (t == nullptr) return out;
      out += t->value;
    }
  }
  // Turns the collected fixed text into one kFixedText part through the encoding callback.
  // pending_ is cleared only when encoding succeeds.
  Result<void> flush_pending() {
    if (pending_.empty()) return {};
    auto encoded = encode_(pending_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_.clear();
    parts_.push_back(
        Part{PartType::kFixedText, std::move(*encoded), PartModifier::kNone, U"", U"", U""});
    return {};
  }
  Result<void> add_part(const std::u32string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::u32string& suffix,
                        const Token* modifier_token) {
    PartModifier modifier = PartModifier::kNone;
    if (modifier_token != nullptr) {
      // m is "?", "*" or "+", because only kOtherModifier and kAsterisk tokens are passed in.
      const char32_t m = modifier_token->value[0];
      modifier = m == '?'   ? PartModifier::kOptional
                 : m == '*' ? PartModifier::kZeroOrMore
                            : PartModifier::kOneOrMore;
    }
    // A braced group with only text and no modifier, such as "{abc}", is plain fixed text and
    // merges with the text around it.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::kNone) {
      pending_ += prefix;
      return {};
    }
    if (auto r = flush_pending(); !r) return r;
    // With a modifier but no name or group, as in "{abc}?", the text becomes a fixed-text part
    // carrying the modifier. An empty "{}?" adds nothing.
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      parts_.push_back(Part{PartType::kFixedText, std::move(*encoded), modifier, U"", U"", U""});
      return {};
    }
    std::u32string regexp;
    if (regexp_or_wildcard == nullptr) {
      regexp = segment_wildcard_regexp(options_);
    } else if (regexp_or_wildcard->type == TokenType::kAsterisk) {
      regexp = kFullWildcardRegexp;
    } else {
      regexp = regexp_or_wildcard->value;
    }
    PartType type = PartType::kRegexp;
    // An explicit regular expression equal to a wildcard's text is stored as that wildcard, so
    // ":id([^\/]+?)" and ":id" give the same part.
    if (regexp == segment_wildcard_regexp(options_)) {
      type = PartType::kSegmentWildcard;
      regexp.clear();
    } else if (regexp == kFullWildcardRegexp) {
      type = PartType::kFullWildcard;
      regexp.clear();
    }
    std::u32string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      // Unnamed groups get the numeric names "0", "1" and so on, in order of appearance.
      // generate_pattern_string relies on the leading digit to tell them apart from written names.
      for (char ch : std::to_string(next_numeric_name_++))
        name.push_back(static_cast<unsigned char>(ch));
    }
    // Names must be unique among group parts; each new name is checked against every part so far.
    for (const auto& p : parts_) {
      if (p.type != PartType::kFixedText && p.name == name)
        return fail("invalid pattern: duplicate group name");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::vector<Part> parts_;
  std::u32string pending_;
  size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

std::u32string_view modifier_string(PartModifier m) {
  switch (m) {
    case PartModifier::kOptional:
      return U"?";
    case PartModifier::kZeroOrMore:
      return U"*";
    case PartModifier::kOneOrMore:
      return U"+";
    case PartModifier::kNone:
      break;
  }
  return U"";
}

}  // namespace

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
  // Strict mode turns any tokenizing error into a failure instead of an invalid-char token.
  auto tokens = tokenize(input, TokenizePolicy::kStrict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Writes each part in the shortest form that parses back to the same part, looking at its
// neighbours to decide when braces or an escape are needed.
std::u32string generate_pattern_string(const std::vector<Part>& parts,
                                       const PatternOptions& options) {
  std::u32string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        out += escape_pattern_string(part.value);
      } else {
        out += U"{" + escape_pattern_string(part.value) + U"}";
        out += modifier_string(part.modifier);
      }
      continue;
    }
    // Numeric names came from unnamed groups and are written without ":name".
    const bool custom_name = !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":name" is braced when the next part could extend it: text that could continue the
    // name, or an unnamed group that would be read as its regular expression. With no prefix, ":a"
    // followed by fixed text "b" writes "{:a}b".
    if (!needs_grouping && custom_name && part.type == PartType::kSegmentWildcard &&
        part.modifier == PartModifier::kNone && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::kFixedText) {
        needs_grouping = !next->value.empty() && is_valid_name_code_point(next->value[0], false);
      } else {
        needs_grouping = is_ascii_digit(next->name[0]);
      }
    }
    // A group with no prefix that follows fixed text ending in the prefix code point is braced,
    // because that code point would otherwise be read back as the group's prefix. Fixed "/"
    // followed by an unprefixed ":id" writes "/{:id}".
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::kFixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0])
      needs_grouping = true;
    if (needs_grouping) out += U"{";
    out += escape_pattern_string(part.prefix);
    if (custom_name) out += U":" + part.name;
    if (part.type == PartType::kRegexp) {
      out += U"(" + part.value + U")";
    } else if (part.type == PartType::kSegmentWildcard && !custom_name) {
      out += U"(" + segment_wildcard_regexp(options) + U")";
    } else if (part.type == PartType::kFullWildcard) {
      // An unnamed full wildcard is written as "*", except directly after an unmodified group when
      // it has no braces and no prefix. There "*" would be read back as that group's modifier, so
      // it is written as "(.*)".
      if (!custom_name &&
          (previous == nullptr || previous->type == PartType::kFixedText ||
           previous->modifier != PartModifier::kNone || needs_grouping || !part.prefix.empty())) {
        out += U"*";
      } else {
        out += U"(" + std::u32string(kFullWildcardRegexp) + U")";
      }
    }
    // A suffix that starts with a name code point is escaped so it does not extend the name.
    if (part.type == PartType::kSegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(part.suffix[0], false))
      out += U"\\";
    out += escape_pattern_string(part.suffix);
    if (needs_grouping) out += U"}";
    out += modifier_string(part.modifier);
  }
  return out;
}

}  // namespace lrk::url::detail
