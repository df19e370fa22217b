/*
 * Checks the JSON and name helpers behind the bridge. within_depth counts nesting outside strings
 * against kMaxJsonDepth. read_json returns an error value instead of throwing, and write_json
 * replaces bytes that are not UTF-8. call_from_url splits a call URL into a decoded name and
 * arguments. Operation names and event names are validated by their own character sets.
 */
#include "core/bridge/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bridge/event_name.h"
#include "core/bridge/operation_name.h"

namespace lrk::bridge {
namespace {

// With levels 3 the result is "[[[]]]"; open and close let objects be nested the same way.
std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

// Exactly kMaxJsonDepth levels pass and one more fails. Braces count like brackets, and mixing
// them adds up: one array around kMaxJsonDepth objects fails.
TEST(JsonText, DepthIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {nested(100000), false},
      {nested(kMaxJsonDepth + 1, '{', '}'), false},
      {"[" + nested(kMaxJsonDepth, '{', '}') + "]", false},
      // Brackets inside strings, escaped quotes among them, are text.
      {"[\"" + nested(1000) + "\"]", true},
      {"[\"\\\"" + std::string(1000, '[') + "\"]", true},
      {"\"\\\\\"" + nested(kMaxJsonDepth + 1), false},  // an escaped backslash ends the escape
      // Siblings do not add up.
      {"[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", true},
  };
  for (const auto& c : cases) {
    // Only the first 40 bytes are printed, which keeps a failure readable for 100,000-byte inputs.
    EXPECT_EQ(within_depth(c.text), c.within) << c.text.substr(0, 40);
  }
}

TEST(JsonText, ReadRefusesDeepTextAndNonJsonWithoutThrowing) {
  EXPECT_EQ(read_json(R"({"a":[1,{"b":null}]})").value(),
            nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
  // 100,000 levels give the depth error as a value, without the parser ever recursing that deep.
  EXPECT_EQ(read_json(nested(100000)).error().text, "the JSON text is nested too deeply");
  EXPECT_EQ(read_json("{").error().text, "the text is not JSON");
  EXPECT_EQ(read_json("\"\xff\"").error().text, "the text is not JSON");
  EXPECT_EQ(read_json("").error().text, "the text is not JSON");
}

TEST(JsonText, WriteReplacesBytesThatAreNotUtf8) {
  // "\xc3" at the end is a cut-off two-byte sequence and is replaced as well; a complete é passes
  // unchanged.
  EXPECT_EQ(write_json(nlohmann::json{{"error", "bad \xff name \xc3"}}),
            "{\"error\":\"bad \xef\xbf\xbd name \xef\xbf\xbd\"}");
  EXPECT_EQ(write_json("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

// The name is the path after the host and the arguments are the query after the first '?' up to
// '#'. Both are percent-decoded without validation, so "%2E" becomes "." and "%FF" becomes the raw
// byte 0xff.
TEST(OperationName, FromTheCallUrlAndItsForm) {
  struct Split {
    std::string url, operation, arguments;
  } splits[] = {
      {"lrk-ipc://bridge/event.emit?%7B%22a%22%3A1%7D", "event.emit", "{\"a\":1}"},
      {"lrk-ipc://bridge/start_web_auth", "start_web_auth", ""},
      {"lrk-ipc://bridge/a%2Eb?", "a.b", ""},
      {"lrk-ipc://bridge/%FF?%FF", "\xff", "\xff"},
      {"lrk-ipc://bridge/x?a?b#c?d", "x", "a?b"},
      {"lrk-ipc://bridge/x#?a", "x", ""},
      {"lrk-ipc://bridge", "", ""},
      {"lrk-ipc://bridge/", "", ""},
      {"/plain?x", "plain", "x"},
  };
  for (const auto& c : splits) {
    const auto call = call_from_url(c.url);
    EXPECT_EQ(call.operation, c.operation) << c.url;
    EXPECT_EQ(call.arguments, c.arguments) << c.url;
  }
  // The passing names use ASCII letters, digits and `.`, `_`, `:`, `-`, up to kMaxOperationName
  // bytes. A space, slash, newline, NUL, percent sign or non-ASCII byte fails, and so does an
  // empty name.
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"event.emit", true},
      {"start_web_auth", true},
      {"plugin:opener-x.y_z", true},
      {"Event.Emit9", true},
      {std::string(kMaxOperationName, 'a'), true},
      {std::string(kMaxOperationName + 1, 'a'), false},
      {"", false},
      {"\xff", false},
      {"caf\xc3\xa9", false},
      {"event.emit ", false},
      {"a/b", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a%20b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_operation_name(c.name), c.valid) << c.name;
}

// The accepted marks are `:`, `-`, `/` and `_`. Unlike operation names, '.' is refused here.
TEST(EventName, LettersDigitsAndFourMarks) {
  for (const char* name : {"lrk:theme", "deep-link://new-url", "a_b", "A9"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (const char* name : {"", "not allowed!", "a.b", "caf\xc3\xa9", "a\nb", "\xff"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

}  // namespace
}  // namespace lrk::bridge
