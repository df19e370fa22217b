#pragma once
// The payload of the page's "lrk:theme" event.
#include <optional>
#include <string>
#include <string_view>

#include "core/colour/hex_colour.h"
#include "core/error.h"

namespace lrk::desktop {

struct ThemePayload {
  // The background colour text exactly as the page sent it; nullopt when none was given.
  std::optional<std::string> bg;
  // True: dark theme; false: light theme.
  bool dark;
};

// Decodes the whole payload text as strict JSON: either an object with an optional "bg"
// (string or null) and a required boolean "dark", other keys ignored and no key given twice,
// or an array of exactly two elements, bg first and dark second. Anything else is an error.
[[nodiscard]] Result<ThemePayload> decode_theme_payload(std::string_view json_text);

// What one "lrk:theme" event asks of the main window.
struct ThemeChange {
  // The new background of the window and its web view; nullopt leaves it as it is.
  std::optional<colour::Rgba> background;
  // The "[theme] invalid bg …" line when a colour was given but does not parse.
  std::optional<std::string> bg_error_line;
  bool dark;
};

// Decodes the payload and its colour. An error carries the "[theme] malformed …" line.
[[nodiscard]] Result<ThemeChange> plan_theme_change(std::string_view json_text);

}  // namespace lrk::desktop
