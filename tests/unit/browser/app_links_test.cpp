/*
 * Checks which link schemes asks_before_opening holds back for a question before another
 * application is opened.
 */
#include "core/browser/app_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_settings.h"

namespace lrk::browser {
namespace {

// Only schemes of other applications return true. The app's own schemes come from app_schemes and
// the build settings, and like local or script schemes and the empty scheme they return false.
TEST(AppLinks, OnlyOtherApplicationsSchemesAreOfferedAfterAQuestion) {
  const std::vector<std::string> app_schemes = {"larkfold"};
  const struct {
    std::string scheme;
    bool asks;
  } cases[] = {
      {"zoommtg", true},
      {"msteams", true},
      {"slack", true},
      {"x-github-client", true},
      // Handed to the desktop at once.
      {"http", false},
      {"https", false},
      {"mailto", false},
      {"tel", false},
      // larkfold's own.
      {"larkfold", false},
      {std::string(build::kAssetScheme), false},
      {std::string(build::kBridgeScheme), false},
      // Local content or code: never handed over.
      {"file", false},
      {"javascript", false},
      {"data", false},
      {"blob", false},
      {"about", false},
      {"vbscript", false},
      {"filesystem", false},
      {"view-source", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Streaming the scheme makes a failing case name itself.
    EXPECT_EQ(asks_before_opening(c.scheme, app_schemes), c.asks) << c.scheme;
  }
}

}  // namespace
}  // namespace lrk::browser
