/*
 * Parses semantic versions strictly, prints them back in canonical form and orders them.
 * parse_version takes build metadata from after the first '+', then the pre-release from after the
 * first '-', and then requires three numeric core parts. compare walks the three numbers, then the
 * pre-release and build identifiers, and uses one shared identifier comparison for both lists.
 */
#include "core/updates/semver.h"

#include <algorithm>
#include <charconv>

namespace lrk::updates {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Non-digits and leading zeros are refused before converting, so "01" fails. from_chars reports a
// value beyond the uint64 range, which is then refused as out of range.
Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s))
    return fail("invalid " + std::string(what) + " number \"" + std::string(s) + "\"");
  if (s.size() > 1 && s.front() == '0')
    return fail("leading zero in " + std::string(what) + " number \"" + std::string(s) + "\"");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size())
    return fail(std::string(what) + " number out of range \"" + std::string(s) + "\"");
  return value;
}

// Empty parts are kept: "1..2" gives three parts with an empty middle one, and "" gives one empty
// part, so the callers' identifier checks catch them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Identifiers are compared pairwise, and a numeric one ranks below an alphanumeric one. When one
// list is a prefix of the other, the shorter ranks lower, e.g. [alpha] < [alpha, 1].
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_num = is_digits(a[i]);
    const bool b_num = is_digits(b[i]);
    if (a_num && b_num) {
      // Numeric identifiers have no leading zeros in pre-release; build metadata may, so compare
      // by value first (length after stripping zeros), then by text to keep the order total.
      auto strip = [](std::string_view s) {
        std::size_t nz = s.find_first_not_of('0');
        return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
      };
      auto sa = strip(a[i]);
      auto sb = strip(b[i]);
      if (auto c = sa.size() <=> sb.size(); c != 0) return c;
      if (auto c = sa <=> sb; c != 0) return c;
      // Reached only when the values match but the texts differ, e.g. "007" and "7" in build
      // metadata: "007" ranks lower since '0' < '7'.
      if (auto c = a[i] <=> b[i]; c != 0) return c;
    } else if (a_num != b_num) {
      return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i] <=> b[i]; c != 0) {
      return c;
    }
  }
  return a.size() <=> b.size();
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  Version v;
  std::string_view rest = text;
  // Build metadata is split off first because it may itself hold '-': in "1.0.0-rc.1+b-5" the
  // build is "b-5" and the pre-release is "rc.1".
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.')) {
      if (!is_identifier(id))
        return fail("invalid build metadata in version \"" + std::string(text) + "\"");
      v.build.emplace_back(id);
    }
    rest = rest.substr(0, plus);
  }
  // Only the first '-' starts the pre-release, so "1.0.0-a-b" has the single identifier "a-b".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (!is_identifier(id))
        return fail("invalid pre-release in version \"" + std::string(text) + "\"");
      if (is_digits(id) && id.size() > 1 && id.front() == '0')
        return fail("leading zero in pre-release of version \"" + std::string(text) + "\"");
      v.pre.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3)
    return fail("version \"" + std::string(text) + "\" is not of the form MAJOR.MINOR.PATCH");
  auto major = parse_number(core[0], "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(core[1], "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(core[2], "patch");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string to_string(const Version& v) {
  std::string out =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto join = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  // Each list gets its lead character before its first identifier and dots between the rest, so
  // pre [rc, 1] writes "-rc.1". An empty list writes nothing.
  join('-', v.pre);
  join('+', v.build);
  return out;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version with a pre-release ranks below the same version without one.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Here the two pre-release lists are both empty or both present; two empty lists compare equal,
  // and the order falls through to build metadata.
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  if (a.build.empty() != b.build.empty())
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_identifiers(a.build, b.build);
}

}  // namespace lrk::updates
