/*
 * Tests check and check_open_url. check decides whether a caller may run a named operation, and
 * check_open_url decides which URLs opener.open_url may open. A Caller joins a window label, a web
 * view label and a page classified from its origin. check looks for a grant matching all of them,
 * lets denials override it, and returns the matching grant's scope values. check_open_url applies
 * those values to a URL and returns either the serialisation to open or a refusal naming the URL.
 */
#include "core/policy/check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/policy/build_policy.h"
#include "core/policy/opener_scope.h"
#include "core/policy/trusted_origin.h"
#include "policy_fixture.h"

namespace lrk::policy {
namespace {

using testing::configured_policy;
using testing::kGranted;

// Operations that exist in larkfold's services or the window shell but that no page may use.
const std::vector<std::string> kRefused = {"dialog.message",
                                           "dialog.ask",
                                           "dialog.open",
                                           "window_state.save",
                                           "window_state.restore",
                                           "updater.check",
                                           "updater.download_and_install",
                                           "global_shortcut.register",
                                           "global_shortcut.unregister",
                                           "opener.open_path",
                                           "opener.reveal_item_in_dir",
                                           "deep_link.register",
                                           "deep_link.unregister",
                                           "deep_link.is_registered",
                                           "window.close",
                                           "webview.create",
                                           "fs.read_file",
                                           "Event.emit",
                                           "event.emit ",
                                           ""};

// Uses the same label for window and web view, and classifies the origin against the build's local
// asset scheme and host. The asset scheme on another host, or the asset host over https, is
// therefore not granted as local.
Caller caller_from(const std::string& origin, const std::string& window) {
  return Caller{.window_label = window,
                .webview_label = window,
                .page = classify_origin(origin, build::kAssetScheme, build::kAssetHost)};
}

struct CallerCase {
  const char* what;
  std::string origin;
  std::string window;
  bool granted;
};

// Passes each byte through unsigned char before toupper, which is undefined for negative char
// values.
std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<CallerCase> caller_cases() {
  const std::string domain(build::kWebDomain);
  const std::string local =
      std::string(build::kAssetScheme) + "://" + std::string(build::kAssetHost);
  // Only the product domain and its subdomains over https on the default port, plus the local
  // asset origin, are granted, and only in "main". "evil" + domain fails because the subdomain
  // pattern needs a dot before the domain; "main2" fails because the window label is matched
  // whole.
  return {
      {"local asset origin", local, "main", true},
      {"product origin", "https://" + domain, "main", true},
      {"subdomain, one label", "https://app." + domain, "main", true},
      {"subdomain, several labels", "https://a.b." + domain, "main", true},
      {"product origin written in upper case", "HTTPS://" + upper(domain), "main", true},
      {"same host over http", "http://" + domain, "main", false},
      {"subdomain over http", "http://app." + domain, "main", false},
      {"product host on another port", "https://" + domain + ":8443", "main", false},
      {"app URL overridden to another host", "https://example.com", "main", false},
      {"host that only ends in the domain's text", "https://evil" + domain, "main", false},
      {"host that starts with the domain", "https://" + domain + ".evil.com", "main", false},
      {"sign-in host", "https://" + std::string(build::kSigninHost), "main", false},
      {"opaque origin", "null", "main", false},
      {"no origin", "", "main", false},
      {"local asset scheme on another host", std::string(build::kAssetScheme) + "://other", "main",
       false},
      {"local asset host over https", "https://" + std::string(build::kAssetHost), "main", false},
      {"local page in another window", local, "settings", false},
      {"product origin in another window", "https://" + domain, "settings", false},
      {"product origin in a window whose label starts with main", "https://" + domain, "main2",
       false},
      {"product origin in a web view of no window", "https://" + domain, "", false},
  };
}

// Every caller case is tried against every granted operation, so a grant missing for one operation
// or one origin shows up as a single failing pair.
TEST(Check, EveryCallerAgainstEveryGrantedOperation) {
  const AccessPolicy& policy = configured_policy();
  for (const auto& c : caller_cases()) {
    const Caller caller = caller_from(c.origin, c.window);
    for (const auto& operation : kGranted) {
      auto result = check(policy, operation, caller);
      EXPECT_EQ(result.has_value(), c.granted) << c.what << ": " << operation;
      if (!result) {
        // The refusal names the operation in a fixed message, the same whether the operation is
        // unknown or merely not granted to this caller.
        EXPECT_EQ(result.error().text, "Command " + operation + " not allowed by ACL");
      }
    }
  }
}

// The refused list includes near misses of granted names: a capitalised one, one with a trailing
// space, and the empty name. Names must therefore match exactly, and even the local page in main
// gets none of them.
TEST(Check, RefusedOperationsAreRefusedToEveryCaller) {
  const AccessPolicy& policy = configured_policy();
  for (const auto& c : caller_cases()) {
    const Caller caller = caller_from(c.origin, c.window);
    for (const auto& operation : kRefused) {
      auto result = check(policy, operation, caller);
      ASSERT_FALSE(result) << c.what << ": " << operation;
      EXPECT_EQ(result.error().text, "Command " + operation + " not allowed by ACL");
    }
  }
}

// Granted operations other than the opener must come back with an empty scope list.
TEST(Check, OnlyTheOpenerReceivesScopeValues) {
  const AccessPolicy& policy = configured_policy();
  const Caller caller = caller_from("https://app." + std::string(build::kWebDomain), "main");
  for (const auto& operation : kGranted) {
    auto result = check(policy, operation, caller);
    ASSERT_TRUE(result) << operation;
    // One matching grant (the subdomain pattern), so the opener gets scope 1 exactly once.
    EXPECT_EQ(result->scopes.size(), operation == "opener.open_url" ? 1u : 0u) << operation;
  }
}

// "b" is both granted and denied; the denial decides, with the same message as for an operation
// never granted.
TEST(Check, DenialsWinOverGrants) {
  auto policy = build_policy(nlohmann::json::parse(R"({
    "windows": ["main"], "local": true, "permissions": ["a", "b"], "denied": ["b"]})"));
  ASSERT_TRUE(policy);
  // A caller built directly with a LocalPage, skipping origin classification.
  const Caller local{.window_label = "main", .webview_label = "main", .page = LocalPage{}};
  EXPECT_TRUE(check(*policy, "a", local));
  ASSERT_FALSE(check(*policy, "b", local));
  EXPECT_EQ(check(*policy, "b", local).error().text, "Command b not allowed by ACL");
}

// The grant lists only web view label globs; the second call swaps the labels to show the glob is
// tested against the web view label, not the window label.
TEST(Check, WebViewLabelsGrantLikeWindowLabels) {
  auto policy = build_policy(nlohmann::json::parse(R"({
    "windows": [], "webviews": ["pane-*"], "local": true, "permissions": ["a"]})"));
  ASSERT_TRUE(policy);
  EXPECT_TRUE(
      check(*policy, "a", {.window_label = "w", .webview_label = "pane-1", .page = LocalPage{}}));
  EXPECT_FALSE(
      check(*policy, "a", {.window_label = "pane-1", .webview_label = "w", .page = LocalPage{}}));
}

// trust_origin adds one exact origin to a copy of the configured policy. Scheme and port must
// match, the host is compared without case, and another loopback name is a different origin. The
// window limit and the refused operations stay as they were.
TEST(Check, ATrustedDevelopmentOriginIsGrantedExactlyWhatTheProductIs) {
  AccessPolicy policy = configured_policy();
  trust_origin(policy, "http://localhost:5173");
  const std::string domain(build::kWebDomain);
  const struct {
    const char* what;
    std::string origin;
    std::string window;
    bool granted;
  } cases[] = {
      {"the named origin", "http://localhost:5173", "main", true},
      {"the named origin, host in upper case", "http://LOCALHOST:5173", "main", true},
      {"the product origin still", "https://" + domain, "main", true},
      {"the named origin in another window", "http://localhost:5173", "settings", false},
      {"the same host on another port", "http://localhost:5174", "main", false},
      {"the same host without a port", "http://localhost", "main", false},
      {"the same port over https", "https://localhost:5173", "main", false},
      {"another loopback name", "http://127.0.0.1:5173", "main", false},
      {"another http origin", "http://app." + domain + ":5173", "main", false},
      {"opaque origin", "null", "main", false},
  };
  for (const auto& c : cases) {
    const Caller caller = caller_from(c.origin, c.window);
    for (const auto& operation : kGranted) {
      EXPECT_EQ(check(policy, operation, caller).has_value(), c.granted)
          << c.what << ": " << operation;
    }
    for (const auto& operation : kRefused) {
      EXPECT_FALSE(check(policy, operation, caller)) << c.what << ": " << operation;
    }
  }
  // The opener's scope comes along: web and mail URLs, nothing else.
  auto permitted = check(policy, "opener.open_url", caller_from("http://localhost:5173", "main"));
  // The trusted origin's opener grant carries the same scope, so web URLs open and file URLs do
  // not.
  ASSERT_TRUE(permitted);
  EXPECT_TRUE(check_open_url(permitted->scopes, "https://example.com/", std::nullopt));
  EXPECT_FALSE(check_open_url(permitted->scopes, "file:///etc/passwd", std::nullopt));
}

// A denial in the capability also applies to an origin trusted afterwards, here an IPv6 loopback
// with a port.
TEST(Check, ATrustedOriginIsDeniedWhatEveryoneIsDenied) {
  auto policy = build_policy(nlohmann::json::parse(R"({"windows": ["main"], "local": true,
    "remote": {"urls": ["https://larkfold.app"]}, "permissions": ["a", "b"], "denied": ["b"]})"));
  ASSERT_TRUE(policy);
  trust_origin(*policy, "http://[::1]:3000");
  const Caller dev = caller_from("http://[::1]:3000", "main");
  EXPECT_TRUE(check(*policy, "a", dev));
  EXPECT_FALSE(check(*policy, "b", dev));
}

// The configured scope admits https, http and mailto URLs. The refused rows show that an
// upper-case scheme, a leading space, a scheme without "//" and the app's own callback scheme all
// fall outside it.
TEST(OpenerScope, AdmitsWebAndMailUrlsOnly) {
  const AccessPolicy& policy = configured_policy();
  const Caller caller = caller_from("https://" + std::string(build::kWebDomain), "main");
  auto permitted = check(policy, "opener.open_url", caller);
  ASSERT_TRUE(permitted);
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://example.com/", true},
      {"https://example.com/a/b?c=d#e", true},
      {"http://example.com/", true},
      {"mailto:someone@example.com", true},
      {"mailto:someone@example.com?subject=a/b", true},
      {"tel:+15551234", false},
      {"file:///etc/passwd", false},
      {"larkfold://auth-callback?code=1", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"https:example.com", false},
      {"HTTPS://example.com/", false},
      {" https://example.com/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto result = check_open_url(permitted->scopes, c.url, std::nullopt);
    EXPECT_EQ(result.has_value(), c.admitted) << c.url;
    if (!result) {
      EXPECT_EQ(result.error().text, std::string("Not allowed to open url ") + c.url);
    }
  }
  // When an opener is named, the refusal message ends with " with " and that name.
  auto named = check_open_url(permitted->scopes, "tel:+15551234", "firefox");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().text, "Not allowed to open url tel:+15551234 with firefox");
}

TEST(OpenerScope, DenyValuesWinAndNoScopeAdmitsNothing) {
  // build_scope takes the allow values first, then the deny values, each a list of JSON objects.
  auto scope = build_scope({{{"url", "https://**"}}}, {{{"url", "https://bad.example/*"}}});
  ASSERT_TRUE(scope) << scope.error().text;
  const std::vector<Scope> scopes = {*scope};
  EXPECT_TRUE(check_open_url(scopes, "https://good.example/", std::nullopt));
  EXPECT_FALSE(check_open_url(scopes, "https://bad.example/x", std::nullopt));
  // A deny glob also catches the serialisation of a text written differently.
  EXPECT_FALSE(check_open_url(scopes, "https://BAD.example/x", std::nullopt));
  // An empty scope list admits nothing rather than everything.
  EXPECT_FALSE(check_open_url({}, "https://good.example/", std::nullopt));
  // A value without a "url" glob admits nothing.
  auto other = build_scope({{{"path", "*"}}}, {});
  ASSERT_TRUE(other);
  EXPECT_FALSE(check_open_url({*other}, "https://good.example/", std::nullopt));
}

// A bad allow glob, a bad deny glob, or a number as the url value each makes build_scope return no
// scope.
TEST(OpenerScope, BadGlobsFailTheScopeInsteadOfAdmittingNothing) {
  EXPECT_FALSE(build_scope({{{"url", "[https"}}}, {}));
  EXPECT_FALSE(build_scope({}, {{{"url", "https://bad\\"}}}));
  EXPECT_FALSE(build_scope({{{"url", 5}}}, {}));
}

// The URL is parsed and its serialisation matched and opened: a text that the parser would
// read differently from how it looks never reaches the opener as written.
TEST(OpenerScope, MatchesTheParsedUrlAndOpensItsSerialisation) {
  auto scope = build_scope({{{"url", "https://**"}}, {{"url", "mailto:*"}}}, {});
  ASSERT_TRUE(scope);
  const std::vector<Scope> scopes = {*scope};
  struct Case {
    const char* url;
    const char* opened;  // nullptr: refused
  };
  // Admitted URLs come back serialised: a missing path gains "/", a space becomes %20 and the host
  // is lowercased. Newline, carriage return, tab, DEL and 0x01 are refused outright rather than
  // dropped, so a second URL placed after a newline never reaches the opener.
  const Case cases[] = {
      {"https://example.com/a?b#c", "https://example.com/a?b#c"},
      {"https://example.com", "https://example.com/"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://EXAMPLE.com/", "https://example.com/"},
      {"https://x/a\nfile:///etc/passwd", nullptr},
      {"https://x/a\rb", nullptr},
      {"https://x/a\tb", nullptr},
      {"https://x/\x7f", nullptr},
      {"https://x/\x01", nullptr},
      {"https://exa mple.com/", nullptr},  // does not parse
      {"https://[::1/", nullptr},
      {"https://", nullptr},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
  };
  for (const auto& c : cases) {
    auto opened = check_open_url(scopes, c.url, std::nullopt);
    if (c.opened) {
      ASSERT_TRUE(opened) << c.url;
      EXPECT_EQ(*opened, c.opened);
    } else {
      ASSERT_FALSE(opened) << c.url;
      // The refusal quotes the URL as it was passed in, not its serialisation.
      EXPECT_EQ(opened.error().text, std::string("Not allowed to open url ") + c.url);
    }
  }
}

}  // namespace
}  // namespace lrk::policy
