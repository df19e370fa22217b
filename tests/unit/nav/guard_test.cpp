// Where the navigation guard sends each navigation, on the recording shell: what it lets through,
// what it hands to the desktop, to another application or to the deep-link service, and the one
// "[nav]" line of each refusal.
#include "nav/guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_settings.h"
#include "fake_shell.h"
#include "nav/allowlist.h"

namespace lrk::nav {
namespace {

using shell::NavigationCause;
using shell::NavigationFrame;

constexpr auto kMain = NavigationFrame::kMain;
constexpr auto kFrame = NavigationFrame::kFrame;
constexpr auto kNotReported = NavigationFrame::kNotReported;
constexpr auto kUser = NavigationCause::kUserAction;
constexpr auto kPage = NavigationCause::kPage;

const std::string kWeb = "https://" + std::string(build::kWebDomain);
const std::string kOnlyClicks = "only the user's own clicks in the window are opened\n";
const std::string kFromFrame = "a frame asked for it, and " + kOnlyClicks;
const std::string kNoClick = "the page asked for it without a click, and " + kOnlyClicks;

struct Decided {
  bool proceeds;
  std::vector<std::string> operations;
  std::string lines;
};

Decided decide(const std::string& text, NavigationFrame frame, NavigationCause cause,
               const std::string& failing = "") {
  fake_shell::reset();
  if (!failing.empty()) fake_shell::fail_operation(failing);
  auto url = url::Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  const auto guard = navigation_guard(allowed_hosts(*url::Url::parse(kWeb)), {"larkfold"});
  testing::internal::CaptureStderr();
  const bool proceeds = guard(shell::Navigation{.url = *url, .frame = frame, .cause = cause});
  return {proceeds, fake_shell::operations(), testing::internal::GetCapturedStderr()};
}

TEST(NavigationGuard, OnlyTheUsersOwnClicksInTheWindowLeaveIt) {
  const struct {
    std::string url;
    NavigationFrame frame;
    NavigationCause cause;
    bool proceeds;
    std::vector<std::string> operations;
    std::string lines;
  } cases[] = {
      // Allowed URLs proceed, whoever asks.
      {kWeb + "/next", kMain, kPage, true, {}, ""},
      {"https://app." + std::string(build::kWebDomain) + ":8443/x", kFrame, kPage, true, {}, ""},
      {"about:blank", kFrame, kPage, true, {}, ""},
      // A click of the user's in the window's page hands a refused URL over.
      {"https://example.org/a?x=1",
       kMain,
       kUser,
       false,
       {"open_url https://example.org/a?x=1"},
       ""},
      {"mailto:team@example.org", kMain, kUser, false, {"open_url mailto:team@example.org"}, ""},
      {"zoommtg://zoom.us/join?confno=1",
       kMain,
       kUser,
       false,
       {"open_in_app zoommtg zoommtg://zoom.us/join?confno=1"},
       ""},
      {"larkfold://open/item?id=7",
       kMain,
       kUser,
       false,
       {"deep_link larkfold://open/item?id=7"},
       ""},
      // A shell that cannot tell whose navigation it is: the page's (frames are kept off by the
      // embedding policy).
      {"https://example.org/b", kNotReported, kUser, false, {"open_url https://example.org/b"}, ""},
      {"https://example.org/b",
       kNotReported,
       kPage,
       false,
       {},
       "[nav] refused 'https://example.org/b' and did not open it: " + kNoClick},
      // A frame, or the page on its own, hands nothing over: one line, without query or token.
      {"https://example.org/a?token=secret",
       kFrame,
       kUser,
       false,
       {},
       "[nav] refused 'https://example.org/a' and did not open it: " + kFromFrame},
      {"https://example.org/a?token=secret",
       kMain,
       kPage,
       false,
       {},
       "[nav] refused 'https://example.org/a' and did not open it: " + kNoClick},
      {"mailto:team@example.org",
       kFrame,
       kPage,
       false,
       {},
       "[nav] refused 'mailto:...' and did not open it: " + kFromFrame},
      {"tel:+15550100",
       kMain,
       kPage,
       false,
       {},
       "[nav] refused 'tel:...' and did not open it: " + kNoClick},
      {"zoommtg://zoom.us/join?confno=1",
       kFrame,
       kUser,
       false,
       {},
       "[nav] refused 'zoommtg://zoom.us/join' and did not open it: " + kFromFrame},
      {"larkfold://auth-callback?code=forged",
       kMain,
       kPage,
       false,
       {},
       "[nav] refused 'larkfold://auth-callback' and did not open it: " + kNoClick},
      // Schemes that go nowhere say so, whoever asks.
      {"javascript:alert(1)",
       kMain,
       kUser,
       false,
       {},
       "[nav] refused 'javascript:alert(1)' and did not open it: javascript URLs are not handed "
       "to the system\n"},
      {"file:///etc/hostname",
       kFrame,
       kPage,
       false,
       {},
       "[nav] refused 'file:///etc/hostname' and did not open it: file URLs are not handed to "
       "the system\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto decided = decide(c.url, c.frame, c.cause);
    EXPECT_EQ(decided.proceeds, c.proceeds);
    EXPECT_EQ(decided.operations, c.operations);
    EXPECT_EQ(decided.lines, c.lines);
  }
}

TEST(NavigationGuard, WhatTheDesktopCannotOpenIsOneLine) {
  const auto browser = decide("https://example.org/a", kMain, kUser, "open_url");
  EXPECT_FALSE(browser.proceeds);
  EXPECT_EQ(browser.lines,
            "[nav] failed to open 'https://example.org/a' in the system browser: the fake shell "
            "was told to fail open_url https://example.org/a\n");
  // No application for the scheme: refused like a scheme that is never handed over.
  const auto app = decide("lrknone:x", kMain, kUser, "open_in_app");
  EXPECT_EQ(app.lines,
            "[nav] refused 'lrknone:x' and did not open it: lrknone URLs are not handed to the "
            "system\n");
}

TEST(NavigationGuard, AHugeUrlFromAFrameGivesAShortLine) {
  const auto decided = decide("https://example.org/" + std::string(64 << 10, 'a'), kFrame, kPage);
  EXPECT_FALSE(decided.proceeds);
  EXPECT_TRUE(decided.operations.empty());
  EXPECT_LT(decided.lines.size(), 400U);
  EXPECT_TRUE(decided.lines.starts_with("[nav] refused 'https://example.org/aaaa"));
}

}  // namespace
}  // namespace lrk::nav
