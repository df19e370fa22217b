/*
 * Checks version parsing, ordering and timestamp validation. parse_version must reproduce its
 * input text exactly, pre-release and build parts included, and must refuse missing or extra
 * parts, leading zeros, empty identifiers, disallowed characters, surrounding text and numbers too
 * big to hold. In compare, build metadata also counts: 1.0.0 sorts below 1.0.0+1 and numeric build
 * identifiers sort below alphanumeric ones, yet a pre-release still sorts below its release
 * whatever build it carries. check_rfc3339 accepts lowercase t and z, fractional seconds, numeric
 * offsets and second 60; it refuses impossible dates such as 2025-02-29, hour 24, a missing zone,
 * a colonless offset and trailing text.
 */
#include "core/updates/semver.h"

#include <gtest/gtest.h>

#include "core/updates/rfc3339.h"

namespace lrk::updates {
namespace {

TEST(Semver, ParsesAndPrintsCanonically) {
  for (const char* text : {"0.3.0", "1.2.3-alpha.1", "1.2.3+build.007", "10.20.30-rc.1+sha.5114f85",
                           "1.0.0-x-y-z.--"}) {
    auto v = parse_version(text);
    ASSERT_TRUE(v) << text << ": " << v.error().text;
    EXPECT_EQ(to_string(*v), text);
  }
}

TEST(Semver, RejectsMalformed) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
                           "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3",
                           "v1.2.3", "1.2.-3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(text)) << text;
  }
}

// Each row: a < b.
TEST(Semver, PrecedenceIncludesPreReleaseAndBuild) {
  const std::pair<const char*, const char*> ascending[] = {
      {"0.3.0", "0.3.1"},
      {"0.3.0-pre", "0.3.0"},
      {"0.3.0", "0.3.1-pre"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.9.0", "1.10.0"},
      {"1.0.0", "1.0.0+1"},
      {"1.0.0+1", "1.0.0+2"},
      {"1.0.0+2", "1.0.0+10"},
      {"1.0.0+9", "1.0.0+a"},
      {"1.0.0+a", "1.0.0+a.1"},
      {"1.0.0-rc.1+zzz", "1.0.0"},
  };
  // Each pair is checked in both directions and against itself, so an asymmetric compare fails
  // here.
  for (const auto& [lo, hi] : ascending) {
    auto a = parse_version(lo);
    auto b = parse_version(hi);
    ASSERT_TRUE(a && b) << lo << " " << hi;
    EXPECT_EQ(compare(*a, *b), std::strong_ordering::less) << lo << " < " << hi;
    EXPECT_EQ(compare(*b, *a), std::strong_ordering::greater) << hi << " > " << lo;
    EXPECT_EQ(compare(*a, *a), std::strong_ordering::equal) << lo;
  }
}

TEST(Rfc3339, AcceptsAndRejects) {
  for (const char* ok : {"2026-12-16T02:47:24Z", "2026-12-16t02:47:24z", "2024-02-29T00:00:00Z",
                         "2026-01-01T23:59:60+00:00", "2026-01-01T10:00:00.123456-07:30"}) {
    EXPECT_TRUE(check_rfc3339(ok)) << ok;
  }
  for (const char* bad :
       {"", "2026-12-16", "2026-12-16T02:47:24", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z", "2026-12-16T24:00:00Z", "2026-12-16T02:60:00Z",
        "2026-12-16T02:47:24.Z", "2026-12-16T02:47:24+0100", "2026-12-16T02:47:24+24:00",
        "2026-12-16 02:47:24Z", "2026-12-16T02:47:24Zx", "26-12-16T02:47:24Z", "not a date"}) {
    EXPECT_FALSE(check_rfc3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace lrk::updates
