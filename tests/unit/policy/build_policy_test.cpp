/*
 * Tests build_policy, which turns a capability JSON object into an AccessPolicy. The policy holds
 * the grants for each operation, the denied operations, and numbered opener scopes whose URL globs
 * are compiled. The shared fixture supplies the configured capability and the list of granted
 * operation names. A malformed input must make the build return no policy.
 */
#include "core/policy/build_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_settings.h"
#include "policy_fixture.h"

namespace lrk::policy {
namespace {

using nlohmann::json;
using testing::configured_capability;
using testing::configured_policy;
using testing::kGranted;

// Each granted operation gets three grants, all limited to the "main" window and no web view: one
// for the local asset page, and two remote patterns over https, one for the product domain and one
// for its subdomains.
TEST(BuildPolicy, ConfiguredCapabilityGrantsTenOperationsThreeGrantsEach) {
  const AccessPolicy& policy = configured_policy();
  ASSERT_EQ(policy.grants.size(), kGranted.size());
  const std::string domain(build::kWebDomain);
  for (const auto& name : kGranted) {
    SCOPED_TRACE(name);
    const auto it = policy.grants.find(name);
    ASSERT_NE(it, policy.grants.end());
    const auto& grants = it->second;
    ASSERT_EQ(grants.size(), 3u);
    // Local first, then the product origin, then its subdomains.
    EXPECT_TRUE(std::holds_alternative<LocalContext>(grants[0].context));
    // std::get throws if either of these grants is not remote, and gtest reports that as a
    // failure.
    const auto& origin = std::get<RemoteContext>(grants[1].context).pattern;
    const auto& subdomains = std::get<RemoteContext>(grants[2].context).pattern;
    EXPECT_EQ(origin.component_pattern(0), "https");
    EXPECT_EQ(origin.component_pattern(3), domain);
    EXPECT_EQ(subdomains.component_pattern(3), "*." + domain);
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows[0].text(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      // Only opener.open_url carries a scope, the single one, numbered 1.
      EXPECT_EQ(grant.scope, name == "opener.open_url" ? std::optional<ScopeId>(1) : std::nullopt);
    }
  }
  EXPECT_TRUE(policy.denials.empty());
  ASSERT_EQ(policy.scopes.size(), 1u);
  const Scope& scope = policy.scopes.at(1);
  // Comparing as JSON makes the check independent of whitespace and of the key order in the
  // expected text.
  EXPECT_EQ(json(scope.allow), json::parse(R"([{"url":"https://**"},{"url":"http://**"},
                                                {"url":"mailto:*"}])"));
  EXPECT_TRUE(scope.deny.empty());
  // The globs are compiled when the policy is built.
  ASSERT_EQ(scope.allow_urls.size(), 3u);
  EXPECT_EQ(scope.allow_urls[2].text(), "mailto:*");
  EXPECT_TRUE(scope.deny_urls.empty());
}

// Each case changes one value of the good capability, so a failed build can only come from that
// value.
TEST(BuildPolicy, MalformedCapabilitiesFailTheBuild) {
  const json good = configured_capability();
  ASSERT_TRUE(good.is_object());
  struct Case {
    const char* what;
    json capability;
  };
  std::vector<Case> cases;
  // Copies the good capability and sets the value at the JSON pointer, replacing that member or
  // adding it when absent.
  const auto with = [&](const char* what, const char* pointer, json value) {
    json changed = good;
    changed[json::json_pointer(pointer)] = std::move(value);
    cases.push_back({what, std::move(changed)});
  };
  with("window label glob", "/windows", json::array({"[main"}));
  with("web view label glob", "/webviews", json::array({"main\\"}));
  with("remote pattern with a regular expression", "/remote/urls",
       json::array({"https://(\\d+).larkfold.app/*"}));
  with("remote pattern that does not parse", "/remote/urls", json::array({"https://{/*"}));
  with("remote without urls", "/remote", json::object());
  with("local not a flag", "/local", "yes");
  with("permissions not a list", "/permissions", "event.emit");
  with("operation granted twice", "/permissions", json::array({"event.emit", "event.emit"}));
  with("permission object without operation", "/permissions",
       json::array({json{{"allow", json::array()}}}));
  with("scope value not an object", "/permissions",
       json::array(
           {json{{"operation", "opener.open_url"}, {"allow", json::array({"https://**"})}}}));
  with("opener URL glob that does not parse", "/permissions",
       json::array({json{{"operation", "opener.open_url"},
                         {"allow", json::array({json{{"url", "[https"}}})}}}));
  with("opener URL glob that is not a text", "/permissions",
       json::array(
           {json{{"operation", "opener.open_url"}, {"deny", json::array({json{{"url", 1}}})}}}));
  // The whole capability is replaced by an array, leaving no member to change.
  cases.push_back({"not an object", json::array()});
  for (const auto& c : cases) {
    EXPECT_FALSE(build_policy(c.capability)) << c.what;
  }
}

// Scope numbers count only permission objects that carry allow or deny globs, in order: "a" gets
// 1, the plain string "b" none, and "c" 2. A denied operation keeps its grant and is also listed
// in denials.
TEST(BuildPolicy, DeniedOperationsAndScopeNumbersFollowTheConfiguration) {
  const json capability = json::parse(R"({
    "windows": ["main"], "local": true,
    "permissions": [
      {"operation": "a", "allow": [{"url": "x:*"}]},
      "b",
      {"operation": "c", "deny": [{"url": "y:*"}]}
    ],
    "denied": ["b"]
  })");
  auto policy = build_policy(capability);
  ASSERT_TRUE(policy) << policy.error().text;
  EXPECT_EQ(policy->grants.at("a")[0].scope, std::optional<ScopeId>(1));
  EXPECT_EQ(policy->grants.at("b")[0].scope, std::nullopt);
  EXPECT_EQ(policy->grants.at("c")[0].scope, std::optional<ScopeId>(2));
  EXPECT_EQ(policy->scopes.at(2).deny.size(), 1u);
  EXPECT_EQ(policy->denials.count("b"), 1u);
}

}  // namespace
}  // namespace lrk::policy
