/*
 * Checks allowed_hosts, which lists the web domain, its "*." wildcard, the sign-in host and the
 * asset host, then the app URL's host when no entry already equals it. Also checks
 * should_allow_navigation, which admits http and https URLs whose host matches an entry on any
 * port, the about, data and blob schemes, and the asset scheme on the asset host, and refuses the
 * other cases shown.
 */
#include "nav/allowlist.h"

#include <gtest/gtest.h>

#include "core/build_settings.h"

namespace lrk::nav {
namespace {

// Keeps the tables short; a URL that fails to parse is reported with its text.
url::Url parse(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed;
}

// String copies of the build constants, so they can be joined with +.
const std::string kDomain(build::kWebDomain);
const std::string kSignin(build::kSigninHost);
const std::string kAsset(build::kAssetHost);

// The four entries that every list begins with, in the order allowed_hosts returns them.
std::vector<std::string> builtin() {
  return {kDomain, "*." + kDomain, kSignin, kAsset};
}

TEST(AllowedHosts, FourBuiltInEntriesAndTheAppUrlHost) {
  struct Case {
    std::string app_url;
    std::vector<std::string> extra;
  } cases[] = {
      {"https://" + kDomain, {}},
      {"https://" + kDomain + ":8443/app", {}},
      {"https://LARKFOLD.app", {}},                    // equal ignoring case: not added again
      {"https://app." + kDomain, {"app." + kDomain}},  // a "*." entry never counts as equal
      {"http://localhost:5173", {"localhost"}},
      {"http://127.0.0.1:8080", {"127.0.0.1"}},
      {"http://[::1]:3000/", {"[::1]"}},
      {"file:///srv/index.html", {}},  // no host: nothing to add
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_url);
    auto expected = builtin();
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(allowed_hosts(parse(c.app_url)), expected);
  }
}

TEST(ShouldAllowNavigation, TheHostRule) {
  // Built from a loopback app URL, so this list is the four built-ins plus 127.0.0.1.
  const auto hosts = allowed_hosts(parse("http://127.0.0.1:8080"));
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://" + kDomain + "/", true},
      {"http://" + kDomain + "/x?y#z", true},
      {"https://" + kDomain + ":8443/", true},
      {"https://app." + kDomain + "/", true},
      {"https://a.b.c." + kDomain + ":1/", true},
      {"HTTPS://APP." + kDomain + "/", true},
      {"https://evil" + kDomain + "/", false},           // the domain glued to a longer label
      {"https://" + kDomain + ".evil.example/", false},  // the domain as a prefix
      {"https://" + kSignin + "/auth/v1/authorize", true},
      {"https://other.supabase.co/", false},
      {"https://x." + kSignin + "/", false},  // the sign-in host is exact
      {"http://127.0.0.1:9999/", true},       // the app URL's host, any port
      {"http://127.0.0.2/", false},
      {"about:blank", true},
      {"data:text/html,hi", true},
      {"blob:https://" + kDomain + "/0d5a", true},
      {std::string(build::kAssetScheme) + "://" + kAsset + "/index.html", true},
      {"mailto:a@example.com", false},
      {"tel:+15550100", false},
      {"file:///etc/passwd", false},
      {"larkfold://auth-callback/x", false},
      {"custom-scheme://" + kDomain + "/", false},
      {"ws://" + kDomain + "/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(should_allow_navigation(parse(c.url), hosts), c.allowed);
  }
}

TEST(ShouldAllowNavigation, IpAppUrlsAndUpperCaseEntries) {
  EXPECT_TRUE(should_allow_navigation(parse("http://[::1]:4000/"),
                                      allowed_hosts(parse("http://[::1]:3000/"))));
  EXPECT_FALSE(
      should_allow_navigation(parse("http://[::2]/"), allowed_hosts(parse("http://[::1]:3000/"))));
  // A "*." entry ignores case and also covers the bare domain itself, so example.com passes
  // against *.EXAMPLE.com.
  EXPECT_TRUE(should_allow_navigation(parse("https://a.example.com/"), {"*.EXAMPLE.com"}));
  EXPECT_TRUE(should_allow_navigation(parse("https://example.com/"), {"*.EXAMPLE.com"}));
  // badexample.com ends in example.com but not in ".example.com", so the dot in the wildcard is
  // what refuses it.
  EXPECT_FALSE(should_allow_navigation(parse("https://badexample.com/"), {"*.example.com"}));
}

}  // namespace
}  // namespace lrk::nav
