#pragma once
// The URL Pattern syntax: tokens, the part list of one component pattern, and the normalised
// pattern text generated back from a part list.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::url::detail {

enum class TokenType {
  kOpen,           // {
  kClose,          // }
  kRegexp,         // (...)
  kName,           // :name
  kChar,           // a plain code point
  kEscapedChar,    // \x
  kOtherModifier,  // ? or +
  kAsterisk,       // *
  kEnd,
  kInvalidChar,
};

struct Token {
  TokenType type;
  size_t index;  // where the token starts in the input (code points)
  std::u32string value;
};

enum class TokenizePolicy { kStrict, kLenient };

[[nodiscard]] Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

enum class PartType { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
enum class PartModifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type;
  std::u32string value;  // fixed text, or the regular expression of a kRegexp part
  PartModifier modifier;
  std::u32string name;
  std::u32string prefix;
  std::u32string suffix;
};

struct PatternOptions {
  std::u32string delimiter;  // "" or one code point: "." for hostnames, "/" for paths
  std::u32string prefix;     // "" or "/" for paths
};

// Canonicalises a piece of fixed text of one component (percent-encoding, IDNA, ...).
using EncodingCallback = std::function<Result<std::u32string>(std::u32string_view)>;

[[nodiscard]] Result<std::vector<Part>> parse_pattern_string(std::u32string_view input,
                                                             const PatternOptions& options,
                                                             const EncodingCallback& encode);

// The normalised pattern text of a part list ("/books/:id", "*", ...).
[[nodiscard]] std::u32string generate_pattern_string(const std::vector<Part>& parts,
                                                     const PatternOptions& options);

[[nodiscard]] bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace lrk::url::detail
