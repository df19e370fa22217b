#pragma once
// application/x-www-form-urlencoded parsing, as the URL Standard defines it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lrk::url {

// Splits on "&", skips empty pieces, splits each piece at its first "=" (no "=" means an empty
// value), turns "+" into a space and percent-decodes name and value. Decoded bytes that are not
// valid UTF-8 become U+FFFD, so every returned text is valid UTF-8. Never fails.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(
    std::string_view input);

}  // namespace lrk::url
