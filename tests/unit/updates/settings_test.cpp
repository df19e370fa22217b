/*
 * Checks read_updater_settings and substitute_placeholders. Settings come from a JSON object with
 * a pubkey string and an endpoints array. Every endpoint must be an https URL, with the scheme
 * matched regardless of case, a host, a port in range and no spaces or backslashes. Any other
 * scheme, a non-array or empty endpoint list, a missing key or a non-object section is refused.
 * Each placeholder is replaced in both its {{name}} and percent-encoded forms, every occurrence,
 * with the version percent-encoded so its "+" becomes %2B.
 */
#include "core/updates/settings.h"

#include <gtest/gtest.h>

#include "core/updates/endpoint.h"

namespace lrk::updates {
namespace {

using nlohmann::json;

TEST(UpdaterSettings, ReadsHttpsEndpointsAndKey) {
  auto s = read_updater_settings(
      json{{"endpoints", {"https://larkfold.app/desktop/latest.json", "HTTPS://b.test/x"}},
           {"pubkey", "a2V5"}});
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(s->endpoints.size(), 2u);
  EXPECT_EQ(s->pubkey, "a2V5");
}

TEST(UpdaterSettings, RejectsAnyOtherSchemeAndBadShapes) {
  const json rejected[] = {
      json{{"endpoints", {"http://larkfold.app/desktop/latest.json"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https://ok.test/x", "ftp://larkfold.app/x"}}, {"pubkey", "k"}},
      json{{"endpoints", {"file:///etc/passwd"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https:///no-host"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https://"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https://larkfold.app:99999/x"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https://lark fold.app/x"}}, {"pubkey", "k"}},
      json{{"endpoints", {" https://larkfold.app/x"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https:\\\\larkfold.app/x"}}, {"pubkey", "k"}},
      json{{"endpoints", {"https://[::1/x"}}, {"pubkey", "k"}},
      json{{"endpoints", {"larkfold.app/desktop/latest.json"}}, {"pubkey", "k"}},
      json{{"endpoints", {42}}, {"pubkey", "k"}},
      json{{"endpoints", "https://a.test/x"}, {"pubkey", "k"}},
      json{{"endpoints", json::array()}},
      json::array(),
  };
  for (const auto& section : rejected) {
    EXPECT_FALSE(read_updater_settings(section)) << section.dump();
  }
}

TEST(EndpointPlaceholders, PercentEncodedFormsFirstThenPlain) {
  // Only current_version is set here; the target, arch and bundle_type values expected below are
  // not.
  const Target target{.current_version = "1.0.0-rc.1+b"};
  EXPECT_EQ(substitute_placeholders("https://larkfold.app/desktop/latest.json", target),
            "https://larkfold.app/desktop/latest.json");
  EXPECT_EQ(substitute_placeholders(
                "https://u.test/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}", target),
            "https://u.test/linux/x86_64/app/1.0.0-rc.1%2Bb");
  EXPECT_EQ(substitute_placeholders(
                "https://u.test/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D?v=%7B%7Bcurrent_version%7D%7D"
                "&k=%7B%7Bbundle_type%7D%7D",
                target),
            "https://u.test/linux-x86_64?v=1.0.0-rc.1%2Bb&k=app");
  EXPECT_EQ(substitute_placeholders("https://u.test/{{target}}{{target}}", target),
            "https://u.test/linuxlinux");
}

}  // namespace
}  // namespace lrk::updates
