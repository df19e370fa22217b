/*
 * Tests validate_authorization_url, which admits a sign-in URL only when all of these hold: it is
 * https, it is on the configured sign-in host, it uses the exact authorize path, it has no user
 * info and no port other than the default, and it has exactly one redirect_to pair whose decoded
 * value is a larkfold callback. Also tests is_auth_callback, which recognises such callbacks. Each
 * table row names its expected outcome, and the loop tells the two refusals apart by their error
 * texts.
 */
#include "oauth/authorization_url.h"

#include <gtest/gtest.h>

#include <string>

#include "core/build_settings.h"

namespace lrk::oauth {
namespace {

// The sign-in host comes from the build settings, so the rows follow whatever host the build is
// configured with; kAuthorize is the one accepted path on it.
const std::string kHost(build::kSigninHost);
const std::string kAuthorize = "https://" + kHost + "/auth/v1/authorize";

// Admitted means the result holds a value; the other two are failures distinguished only by their
// error text.
enum class Expect { kAdmitted, kRefused, kInvalid };

// Uppercases ASCII letters only, which is enough to vary the case of a host name; other bytes are
// left alone.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(ValidateAuthorizationUrl, AdmitsOnlyTheSignInProjectWithLarkfoldsCallback) {
  // Worked through some rows: "auth%2Dcallback" decodes once to "auth-callback" and is admitted,
  // while "auth%252Dcallback" decodes to "auth%2Dcallback", whose escape stays and misses. ":443"
  // is the https default and disappears, but ":80" and ":8443" remain and are refused.
  // "/auth/v1/extra/../authorize" resolves to the exact path, whereas "%61uthorize" is not decoded
  // and fails.
  const struct Case {
    std::string url;
    Expect expect;
  } cases[] = {
      // The value is decoded before it is parsed; further pairs change nothing.
      {kAuthorize + "?redirect_to=larkfold%3A%2F%2Fauth-callback", Expect::kAdmitted},
      {kAuthorize + "?redirect_to=larkfold://auth-callback", Expect::kAdmitted},
      {kAuthorize + "?redirect_to=larkfold://auth%2Dcallback", Expect::kAdmitted},
      {kAuthorize + "?provider=github&redirect_to=larkfold%3A%2F%2Fauth-callback&flow=pkce",
       Expect::kAdmitted},
      {kAuthorize + "?&&redirect_to=larkfold://auth-callback&", Expect::kAdmitted},
      // Host case, the default port written out, and the fragment of the authorization URL.
      {"https://" + upper(kHost) + "/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kAdmitted},
      {"https://" + kHost + ":443/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kAdmitted},
      {kAuthorize + "?redirect_to=larkfold://auth-callback#state", Expect::kAdmitted},
      // The callback's own path, query and fragment are not looked at; its scheme is lowercased.
      {kAuthorize + "?redirect_to=larkfold%3A%2F%2Fauth-callback%2Fdone%3Fnext%3D%252Fhome%23x",
       Expect::kAdmitted},
      {kAuthorize + "?redirect_to=LARKFOLD://auth-callback", Expect::kAdmitted},
      {kAuthorize + "?redirect_to=LarkFold%3A%2F%2Fauth-callback", Expect::kAdmitted},
      // "." and ".." segments are resolved before the path is compared.
      {"https://" + kHost + "/auth/v1/extra/../authorize?redirect_to=larkfold://auth-callback",
       Expect::kAdmitted},
      {"https://" + kHost + "/auth/./v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kAdmitted},

      // Exactly one redirect target: a second one, whichever comes first, is refused.
      {kAuthorize + "?redirect_to=https://evil.example&redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold://auth-callback&redirect_to=https://evil.example",
       Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold://auth-callback&redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold://auth-callback&redirect%5Fto=x", Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold://auth-callback&redirect_to", Expect::kRefused},
      // Nothing beside the host in the authority: no port, user name or password.
      {"https://" + kHost + ":8443/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://" + kHost + ":80/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://someone@" + kHost + "/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://a:b@" + kHost + "/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://:b@" + kHost + "/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://" + kHost + "@evil.example/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      // The callback host of a non-special scheme keeps its case; no "//" means no host.
      {kAuthorize + "?redirect_to=larkfold://AUTH-CALLBACK", Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold:auth-callback", Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold:///auth-callback", Expect::kRefused},
      // The query is decoded once: an escape left after that stays in the callback's host.
      {kAuthorize + "?redirect_to=larkfold://auth%252Dcallback", Expect::kRefused},
      {kAuthorize + "?redirect_to=larkfold://auth-callback.evil.example", Expect::kRefused},
      {kAuthorize + "?redirect_to=https://auth-callback", Expect::kRefused},
      {kAuthorize + "?redirect_to=auth-callback", Expect::kRefused},
      {kAuthorize + "?redirect_to=", Expect::kRefused},
      {kAuthorize + "?redirect_to", Expect::kRefused},
      // The pair's name is compared exactly.
      {kAuthorize + "?Redirect_To=larkfold://auth-callback", Expect::kRefused},
      {kAuthorize + "?redirect_to%20=larkfold://auth-callback", Expect::kRefused},
      // The path is compared without decoding it, and exactly.
      {kAuthorize + "/?redirect_to=larkfold://auth-callback", Expect::kRefused},
      {"https://" + kHost + "/auth/v1/%61uthorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://" + kHost + "/AUTH/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://" + kHost + "/auth/v1/authorize;x?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      // Scheme, host and query of the authorization URL.
      {"http://" + kHost + "/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://evil.example/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://" + kHost + ".evil.example/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {"https://x" + kHost + "/auth/v1/authorize?redirect_to=larkfold://auth-callback",
       Expect::kRefused},
      {kAuthorize, Expect::kRefused},
      {kAuthorize + "?", Expect::kRefused},
      {kAuthorize + "#redirect_to=larkfold://auth-callback", Expect::kRefused},
      {"larkfold://auth-callback?redirect_to=larkfold://auth-callback", Expect::kRefused},

      // Not an absolute URL.
      {"not a url", Expect::kInvalid},
      {"", Expect::kInvalid},
      {"/auth/v1/authorize?redirect_to=larkfold://auth-callback", Expect::kInvalid},
      {"https://", Expect::kInvalid},
      {"https://exa mple.com/", Expect::kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Each row is validated on its own; SCOPED_TRACE attaches the URL to any failure raised in
    // this iteration.
    const auto result = validate_authorization_url(c.url);
    switch (c.expect) {
      case Expect::kAdmitted:
        // The streamed error text is evaluated only when the expectation fails, so error() is read
        // only from a result that holds no value.
        EXPECT_TRUE(result.has_value()) << result.error().text;
        break;
      case Expect::kRefused:
        // ASSERT ends the whole test on a result that holds a value, so error() on the next line
        // never runs against a success; the remaining rows are then skipped.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text, "refused an unexpected sign-in url");
        break;
      case Expect::kInvalid:
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text, "invalid sign-in url");
        break;
    }
  }
}

// A callback is recognised by its scheme, compared without case, and its host, compared exactly;
// path, query and fragment after them change nothing, and a missing "//" or any other host gives
// false.
TEST(IsAuthCallback, SchemeAndHostExactlyAnythingElseFree) {
  const struct Case {
    std::string url;
    bool callback;
  } cases[] = {
      {"larkfold://auth-callback", true},
      {"larkfold://auth-callback?code=abc&state=x%2Fy", true},
      {"larkfold://auth-callback/path#fragment", true},
      {"LARKFOLD://auth-callback?code=1", true},
      {"larkfold://AUTH-CALLBACK?code=1", false},
      {"larkfold:auth-callback?code=1", false},
      {"larkfold://open/item?id=1", false},
      {"https://auth-callback/?code=1", false},
      {"auth-callback", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_auth_callback(c.url), c.callback) << c.url;
  }
}

}  // namespace
}  // namespace lrk::oauth
