/*
 * Checks three readers of named command arguments (string, optional string and unsigned) against
 * one JSON object with a key for each JSON type. Each case fixes the value read or the exact
 * error. An error names the key, the command "op", the type and value found, and the type
 * expected.
 */
#include "core/bridge/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>

namespace lrk::bridge {
namespace {

using nlohmann::json;

// What a reader made of one argument: its value as text, or its error.
template <typename T>
std::string outcome(const Result<T>& read) {
  // An error is shown with the prefix "error:" so that it cannot be mistaken for a value that
  // happens to contain the same text.
  if (!read) return "error: " + read.error().text;
  // `if constexpr` compiles only the branch for the reader's type, so std::to_string is never
  // instantiated for a string result.
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // An empty optional prints as "absent". This separates a missing or null key from an empty
    // string.
    return *read ? "value: " + **read : "absent";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "value: " + *read;
  } else {
    return "value: " + std::to_string(*read);
  }
}

// Each row lists the outcome of all three readers for one key, so one key shows how each type is
// accepted or refused by every reader.
TEST(Arguments, EachReaderNamesTheKeyTheCommandAndWhatItFound) {
  // "big" is 2^64−1, the largest 64-bit unsigned value; the unsigned reader accepts it whole. It
  // refuses -1 and 1.5, which are outside that type.
  const json args = json::parse(R"({"s": "text", "n": 7, "neg": -1, "big": 18446744073709551615,
    "f": 1.5, "b": true, "null": null, "a": [1], "o": {}, "q": "say \"hi\""})");
  struct Case {
    std::string key;
    std::string as_string, as_optional, as_unsigned;
  } cases[] = {
      {"s", "value: text", "value: text",
       "error: invalid args `s` for command `op`: invalid type: string \"text\", expected an "
       "unsigned integer"},
      {"n",
       "error: invalid args `n` for command `op`: invalid type: integer `7`, expected a string",
       "error: invalid args `n` for command `op`: invalid type: integer `7`, expected a string",
       "value: 7"},
      {"neg",
       "error: invalid args `neg` for command `op`: invalid type: integer `-1`, expected a "
       "string",
       "error: invalid args `neg` for command `op`: invalid type: integer `-1`, expected a string",
       "error: invalid args `neg` for command `op`: invalid type: integer `-1`, expected an "
       "unsigned integer"},
      {"big",
       "error: invalid args `big` for command `op`: invalid type: integer "
       "`18446744073709551615`, expected a string",
       "error: invalid args `big` for command `op`: invalid type: integer "
       "`18446744073709551615`, expected a string",
       "value: 18446744073709551615"},
      {"f",
       "error: invalid args `f` for command `op`: invalid type: floating point `1.5`, "
       "expected a string",
       "error: invalid args `f` for command `op`: invalid type: floating point `1.5`, expected a "
       "string",
       "error: invalid args `f` for command `op`: invalid type: floating point `1.5`, expected an "
       "unsigned integer"},
      {"b",
       "error: invalid args `b` for command `op`: invalid type: boolean `true`, expected a "
       "string",
       "error: invalid args `b` for command `op`: invalid type: boolean `true`, expected a string",
       "error: invalid args `b` for command `op`: invalid type: boolean `true`, expected an "
       "unsigned integer"},
      // Null is absent to an optional reader only.
      {"null", "error: invalid args `null` for command `op`: invalid type: null, expected a string",
       "absent",
       "error: invalid args `null` for command `op`: invalid type: null, expected an unsigned "
       "integer"},
      {"a", "error: invalid args `a` for command `op`: invalid type: sequence, expected a string",
       "error: invalid args `a` for command `op`: invalid type: sequence, expected a string",
       "error: invalid args `a` for command `op`: invalid type: sequence, expected an unsigned "
       "integer"},
      {"o", "error: invalid args `o` for command `op`: invalid type: map, expected a string",
       "error: invalid args `o` for command `op`: invalid type: map, expected a string",
       "error: invalid args `o` for command `op`: invalid type: map, expected an unsigned "
       "integer"},
      // A string in an error is written as JSON text, its quotes escaped.
      {"q", "value: say \"hi\"", "value: say \"hi\"",
       "error: invalid args `q` for command `op`: invalid type: string \"say \\\"hi\\\"\", "
       "expected an unsigned integer"},
      {"missing", "error: command op missing required key missing", "absent",
       "error: command op missing required key missing"},
  };
  // SCOPED_TRACE tags every failure below with the key under test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A missing key gives "command op missing required key missing" from the string and unsigned
    // readers. The optional reader reports it as absent instead.
    EXPECT_EQ(outcome(string_arg(args, "op", c.key)), c.as_string);
    EXPECT_EQ(outcome(optional_string_arg(args, "op", c.key)), c.as_optional);
    EXPECT_EQ(outcome(unsigned_arg(args, "op", c.key)), c.as_unsigned);
  }
}

}  // namespace
}  // namespace lrk::bridge
