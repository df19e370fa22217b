/*
 * Reads and writes bridge JSON without exceptions. within_depth() scans nesting cheaply, so
 * read_json() never gives the parser text nested deeper than kMaxJsonDepth. write_json() replaces
 * bytes that are not UTF-8 instead of throwing.
 */
#include "core/bridge/json_text.h"

namespace lrk::bridge {

bool within_depth(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    // Brackets inside strings do not count. A backslash skips the next character, so an escaped
    // quote does not end the string.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // For example, "[[1]]" with max_depth 1 fails at the second "[".
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

Result<nlohmann::json> read_json(std::string_view text) {
  if (!within_depth(text)) return fail("the JSON text is nested too deeply");
  // Without exceptions: a text that is not JSON gives a discarded value.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail("the text is not JSON");
  return value;
}

std::string write_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lrk::bridge
