#pragma once
// Date-time texts of the Internet profile of ISO 8601 (RFC 3339, "date-time").
#include <string_view>

#include "core/error.h"

namespace lrk::updates {

// Accepts "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)" with real calendar days, a leap second
// allowed as second 60, "T" and "Z" in either case. Returns what is wrong otherwise.
[[nodiscard]] Result<void> check_rfc3339(std::string_view text);

}  // namespace lrk::updates
