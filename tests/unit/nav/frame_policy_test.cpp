// The frames a document may hold: the host allowlist as a content security policy.
#include "nav/frame_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_settings.h"

namespace lrk::nav {
namespace {

TEST(FrameSourcePolicy, TheAllowlistsHostsOnAnyPortAndLocalFrames) {
  const std::string asset = std::string(build::kAssetScheme) + ":";
  const struct {
    std::vector<std::string> allowlist;
    std::string policy;
  } cases[] = {
      {{}, "frame-src data: blob: about: " + asset},
      {{"larkfold.app", "*.larkfold.app"},
       "frame-src data: blob: about: " + asset +
           " http://larkfold.app:* https://larkfold.app:*"
           " http://larkfold.app:* https://larkfold.app:*"
           " http://*.larkfold.app:* https://*.larkfold.app:*"},
      // An address a host source cannot name, or text that would end the directive, is left
      // out: such frames are refused.
      {{"[::1]", "127.0.0.1", "evil.example; script-src *", ""},
       "frame-src data: blob: about: " + asset + " http://127.0.0.1:* https://127.0.0.1:*"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_source_policy(c.allowlist), c.policy);
}

}  // namespace
}  // namespace lrk::nav
