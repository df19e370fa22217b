/*
 * Decodes the page's theme payload in two passes. A SAX pass with StrictReader checks the syntax
 * and refuses a key repeated in the top-level object; a second, ordinary parse then reads either
 * the object form or the two-element array form into a ThemePayload. plan_theme_change turns the
 * "bg" text into a colour, and a colour that does not parse is no error: it becomes a log line
 * while the theme still applies. Page-supplied text in every message goes through one_line.
 */
#include "desktop/theme_payload.h"

#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lrk::desktop {

namespace {

using nlohmann::json;

// Walks the JSON text once to check its syntax and that the payload object names no key twice.
// Nested values are only checked for syntax: they belong to ignored keys.
class StrictReader : public nlohmann::json_sax<json> {
 public:
  // Set by key or parse_error just before they stop the walk; decode_theme_payload reads it once
  // sax_parse returns false.
  std::optional<std::string> error;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // containers_ is the nesting stack, so a size of 1 in key means the outermost container.
  bool start_object(std::size_t) override {
    containers_.push_back(Container::kObject);
    return true;
  }
  bool end_object() override {
    containers_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    containers_.push_back(Container::kArray);
    return true;
  }
  bool end_array() override {
    containers_.pop_back();
    return true;
  }
  bool key(string_t& name) override {
    // Only keys of the top-level object are checked: with a top-level array, every object sits at
    // depth 2 or more and is never checked.
    if (containers_.size() != 1) return true;
    // A second insert of the same name fails, so {"dark":true,"dark":false} is refused with
    // "duplicate field `dark`", where the ordinary parse would accept it.
    if (!keys_.insert(name).second) {
      error = "duplicate field `" + name + "`";
      // Returning false stops sax_parse, which then returns false.
      return false;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // The library's message without its "[json.exception.…] " prefix.
    std::string_view text = e.what();
    // For example "[json.exception.parse_error.101] parse error at …" is kept as "parse error at
    // …"; text not starting with '[' or lacking "] " is kept whole.
    if (auto end = text.find("] "); text.starts_with('[') && end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
    error = std::string(text);
    return false;
  }

 private:
  enum class Container { kObject, kArray };
  std::vector<Container> containers_;
  std::set<std::string> keys_;
};

// The numeric types, and any other type not listed, all report as "number".
std::string kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "number";
  }
}

Result<std::optional<std::string>> read_bg(const json& value) {
  // A null "bg" means the same as an absent one: no colour.
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  return fail("invalid type for `bg`: " + kind_of(value) + ", expected a string or null");
}

Result<bool> read_dark(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return fail("invalid type for `dark`: " + kind_of(value) + ", expected a boolean");
}

Result<ThemePayload> from_object(const json& object) {
  std::optional<std::string> bg;
  // "bg" is checked before "dark", so {"bg":1} reports the type of "bg" rather than the missing
  // "dark".
  if (auto it = object.find("bg"); it != object.end()) {
    auto read = read_bg(*it);
    if (!read) return std::unexpected(read.error());
    bg = std::move(*read);
  }
  auto it = object.find("dark");
  if (it == object.end()) return fail("missing field `dark`");
  auto dark = read_dark(*it);
  if (!dark) return std::unexpected(dark.error());
  return ThemePayload{std::move(bg), *dark};
}

Result<ThemePayload> from_array(const json& array) {
  // [null, true] is a dark theme without a colour; ["#fff", false, 1] fails with "invalid length
  // 3".
  if (array.size() != 2) {
    return fail("invalid length " + std::to_string(array.size()) +
                ", expected an array of two elements");
  }
  auto bg = read_bg(array[0]);
  if (!bg) return std::unexpected(bg.error());
  auto dark = read_dark(array[1]);
  if (!dark) return std::unexpected(dark.error());
  return ThemePayload{std::move(*bg), *dark};
}

// Diagnostics are single lines: control characters in page-supplied text are written as
// escapes so that a payload can neither break a line nor forge one.
std::string one_line(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\u{";
      if (byte >= 0x10) out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      out += '}';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Result<ThemeChange> plan_theme_change(std::string_view json_text) {
  auto payload = decode_theme_payload(json_text);
  // Every decode error comes back as one prefixed line ready to log.
  if (!payload)
    return fail("[theme] malformed lrk:theme payload: " + one_line(payload.error().text));
  ThemeChange change{
      .background = std::nullopt, .bg_error_line = std::nullopt, .dark = payload->dark};
  if (payload->bg) {
    auto colour = colour::parse_hex_colour(*payload->bg);
    if (colour) {
      change.background = *colour;
    } else {
      // The colour stays nullopt, so the window's background is left as it is while the theme
      // still changes.
      change.bg_error_line =
          "[theme] invalid bg '" + one_line(*payload->bg) + "': " + colour.error().text;
    }
  }
  return change;
}

Result<ThemePayload> decode_theme_payload(std::string_view json_text) {
  StrictReader reader;
  // strict makes text after the first value an error, and comments are not ignored, so they are
  // errors too.
  const bool well_formed = json::sax_parse(json_text, &reader, json::input_format_t::json,
                                           /*strict=*/true, /*ignore_comments=*/false);
  // The fallback covers a failure that left no message in the reader.
  if (!well_formed) return fail(reader.error.value_or("malformed JSON"));

  // The text is already known to be well formed; this pass builds the value, and the discard check
  // still guards it.
  const json value = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("malformed JSON");
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  // A payload such as true gives "invalid type: boolean, expected …".
  return fail("invalid type: " + kind_of(value) +
              ", expected an object with `dark` or an array of two elements");
}

}  // namespace lrk::desktop
