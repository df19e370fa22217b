// What a document may embed: frames from the product's hosts as a content security policy, and
// no plugin objects.
#include "nav/frame_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/build_settings.h"

namespace lrk::nav {
namespace {

TEST(EmbeddingPolicy, ProductHostsOverHttpsOnTheDefaultPortAndNoObjects) {
  const std::string local =
      "frame-src data: blob: about: " + std::string(build::kAssetScheme) + ":";
  const std::string no_objects = "; object-src 'none'";
  const struct {
    std::vector<std::string> hosts;
    std::optional<std::string> trusted;
    std::string policy;
  } cases[] = {
      {{}, std::nullopt, local + no_objects},
      // No port in a source admits the scheme's default port only; "*.d" admits d too, once.
      {{"larkfold.app", "*.larkfold.app", "Auth.Example.co"},
       std::nullopt,
       local + " https://larkfold.app https://*.larkfold.app https://auth.example.co" + no_objects},
      // The local asset host is served under the asset scheme only.
      {{std::string(build::kAssetHost), "larkfold.app"},
       std::nullopt,
       local + " https://larkfold.app" + no_objects},
      // The development server keeps its own origin, exactly.
      {{"larkfold.app"},
       "http://localhost:5173",
       local + " https://larkfold.app http://localhost:5173" + no_objects},
      // An address a host source cannot name, or text that would end the source or the
      // directive, is left out: such frames are refused.
      {{"[::1]", "127.0.0.1", "evil.example; script-src *", "a b", ""},
       "http://[::1]:5173",
       local + " https://127.0.0.1" + no_objects},
      {{}, "http://localhost:5173; script-src *", local + no_objects},
      {{}, "javascript:alert(1)", local + no_objects},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(embedding_policy(c.hosts, c.trusted), c.policy) << c.policy;
  }
}

}  // namespace
}  // namespace lrk::nav
