// The content rule that keeps frames no grant admits from starting a bridge call.
#include "core/bridge/caller_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/policy/build_policy.h"

namespace lrk::bridge {
namespace {

using nlohmann::json;

policy::AccessPolicy policy_of(bool local, std::vector<std::string> urls) {
  auto built = policy::build_policy(json{{"windows", {"main"}},
                                         {"local", local},
                                         {"remote", {{"urls", urls}}},
                                         {"permissions", {"event.emit", "start_web_auth"}},
                                         {"denied", json::array()}});
  EXPECT_TRUE(built) << built.error().text;
  return std::move(*built);
}

std::optional<json> rules_of(const policy::AccessPolicy& policy) {
  auto text = caller_filter_rules(policy, "lrk-ipc", "lrk", "larkfold.localhost");
  if (!text) return std::nullopt;
  return json::parse(*text);
}

// Whether the rule blocks a bridge load from a frame at `frame_url`. The expressions use only
// what ECMAScript expressions share with the engine's (anchors, classes, escapes).
bool blocks(const json& rules, const std::string& frame_url) {
  const json& trigger = rules.at(0).at("trigger");
  if (!trigger.contains("unless-frame-url")) return true;
  for (const auto& expression : trigger.at("unless-frame-url")) {
    if (std::regex_search(frame_url, std::regex(expression.get<std::string>()))) return false;
  }
  return true;
}

TEST(CallerFilter, BlocksBridgeLoadsOfEveryFrameTheProductPolicyCannotAdmit) {
  const auto rules =
      rules_of(policy_of(true, {"https://larkfold.app/*", "https://*.larkfold.app/*"}));
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->size(), 1u);
  EXPECT_EQ(rules->at(0).at("trigger").at("url-filter"), "^lrk-ipc:");
  EXPECT_EQ(rules->at(0).at("action"), (json{{"type", "block"}}));
  const struct {
    const char* frame;
    bool blocked;
  } cases[] = {
      {"https://larkfold.app/", false},
      {"https://larkfold.app/app?x=1#y", false},
      {"https://app.larkfold.app/frame", false},
      {"https://a.b.larkfold.app/", false},
      {"lrk://larkfold.localhost/index.html", false},
      {"https://larkfold.app:8443/", true},
      {"http://larkfold.app/", true},
      {"https://larkfold.app.evil.example/", true},
      {"https://evillarkfold.app/", true},
      {"https://larkfold.app@evil.example/", true},
      {"https://evil.example/https://larkfold.app/", true},
      {"https://evil.example/?.larkfold.app/", true},
      {"https://larkfold.supabase.co/frame", true},
      {"about:srcdoc", true},
      {"about:blank", true},
      {"data:text/html,<p>x</p>", true},
      {"blob:https://larkfold.app/0f1e", true},
      {"lrk://evil.localhost/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks(*rules, c.frame), c.blocked) << c.frame;
  }
}

TEST(CallerFilter, FollowsThePolicyItIsBuiltFrom) {
  // A port in a pattern is part of the prefix; a policy without local grant leaves the local
  // asset origin out; a policy without grants blocks every bridge load.
  const auto ported = rules_of(policy_of(false, {"https://dev.example:8443/*"}));
  ASSERT_TRUE(ported);
  EXPECT_EQ(ported->at(0).at("trigger").at("unless-frame-url"),
            (json{"^https://dev\\.example:8443/"}));
  EXPECT_TRUE(blocks(*ported, "lrk://larkfold.localhost/index.html"));
  EXPECT_TRUE(blocks(*ported, "https://dev.example/"));

  const auto nothing = rules_of(policy::AccessPolicy{});
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->at(0).at("trigger").contains("unless-frame-url"));
}

TEST(CallerFilter, NoRuleWhenAGrantsPagesCannotBeDescribed) {
  // A rule could block a frame such a grant admits: the policy alone judges instead.
  for (const char* pattern : {"https://:sub.larkfold.app/*", "https://*larkfold.app/*",
                              "*://larkfold.app/*", "https://larkfold.app:*/*"}) {
    EXPECT_FALSE(rules_of(policy_of(true, {pattern}))) << pattern;
  }
}

}  // namespace
}  // namespace lrk::bridge
