#pragma once
// Semantic versions (SemVer 2.0.0) and their order.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::updates {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // dot-separated build-metadata identifiers
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly: no leading zeros in numbers, no empty
// identifiers, identifiers of [0-9A-Za-z-] only.
[[nodiscard]] Result<Version> parse_version(std::string_view text);

// The canonical text of a version.
[[nodiscard]] std::string to_string(const Version& version);

// Precedence: numbers, then pre-release (a version without one ranks higher), then build metadata
// (absent ranks lower than present; identifiers compared like pre-release ones). Build metadata
// taking part keeps the order total, so two different versions never compare equal.
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace lrk::updates
