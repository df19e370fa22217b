/*
 * Tests two steps of matching a sign-in callback to its request. request_state pulls the state out
 * of an authorization URL's query. CallbackExpectation is built from the request and then asked
 * whether a callback URL answers it. The request's query decides the rule: a state there must come
 * back. A code_challenge without state demands a code or an error and forbids tokens. A request
 * with neither admits any callback.
 */
#include "core/oauth/callback_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lrk::oauth {
namespace {

// The first pair whose decoded name is "state" wins, and its value is decoded too: "a%2Fb+c" gives
// "a/b c", "st%61te" counts as the name, and a bare "state" yields an empty string rather than no
// value.
TEST(RequestState, FirstStatePairOfTheQueryDecoded) {
  const struct Case {
    std::string url;
    std::optional<std::string> state;
  } cases[] = {
      {"https://id.example/auth/v1/authorize?redirect_to=x&state=abc", "abc"},
      {"https://id.example/a?state=a%2Fb+c&state=second", "a/b c"},
      {"https://id.example/a?st%61te=encoded-name", "encoded-name"},
      {"https://id.example/a?state=", ""},
      {"https://id.example/a?state", ""},
      // Only the query counts: a fragment, another name or the redirect target's own state not.
      {"https://id.example/a?redirect_to=larkfold://auth-callback%3Fstate%3Dx#state=y",
       std::nullopt},
      {"https://id.example/a?State=x&xstate=y", std::nullopt},
      {"https://id.example/a", std::nullopt},
      {"not a url?state=x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request_state(c.url), c.state) << c.url;
  }
}

// Authorization URLs of the three kinds of request.
constexpr const char* kWithState = "https://id.example/authorize?code_challenge=c&state=abc";
// Has a code_challenge but no state pair, so callbacks to it face the code rule.
constexpr const char* kPkce =
    "https://id.example/authorize?redirect_to=larkfold%3A%2F%2Fauth-callback"
    "&code_challenge=Zm9v&code_challenge_method=s256";
// Has neither state nor code_challenge in its query.
constexpr const char* kPlain = "https://id.example/authorize?provider=github";

// One row: the request URL the expectation is built from, the callback offered to it, and whether
// it should be accepted.
struct Case {
  std::string request;  // the authorization URL
  std::string callback;
  bool answers;
};

// Builds a fresh expectation from each request, so rows share nothing; on failure both URLs are
// printed.
void expect_answers(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(CallbackExpectation::of_request(c.request).answered_by(c.callback), c.answers)
        << c.request << " <- " << c.callback;
  }
}

// The callback's state is decoded and compared as bytes with the request's, taken from the query
// or the fragment: "%61bc" equals "abc", but a case change, a trailing space or an empty value
// does not. Two states that differ, such as OTHER in the query and abc in the fragment, are
// refused even though one matches.
TEST(CallbackAnswers, TheRequestsStateByteForByteInQueryOrFragment) {
  expect_answers({
      {kWithState, "larkfold://auth-callback?code=1&state=abc", true},
      {kWithState, "larkfold://auth-callback#access_token=t&state=abc", true},
      {kWithState, "larkfold://auth-callback?code=1&state=%61bc", true},
      {kWithState, "larkfold://auth-callback?state=abc#state=abc", true},
      {"https://id.example/a?state=a+b", "larkfold://auth-callback?state=a+b", true},
      {"https://id.example/a?state=%FF", "larkfold://auth-callback?state=%FF", true},
      // Forged, missing or ambiguous.
      {kWithState, "larkfold://auth-callback?code=EVIL&state=OTHER", false},
      {kWithState, "larkfold://auth-callback?code=EVIL", false},
      {kWithState, "larkfold://auth-callback?code=1&state=ABC", false},
      {kWithState, "larkfold://auth-callback?code=1&state=abc%20", false},
      {kWithState, "larkfold://auth-callback?state=abc&state=OTHER", false},
      {kWithState, "larkfold://auth-callback?state=OTHER#state=abc", false},
      {kWithState, "larkfold://auth-callback?state=", false},
      // Bytes, not text: two different invalid sequences are not equal.
      {"https://id.example/a?state=%FF", "larkfold://auth-callback?state=%FE", false},
      {kWithState, "not a url", false},
  });
}

// A code must sit in the query with a non-empty value, its name found after decoding; an
// error=access_denied pair may stand in for it. Each token name tried here refuses the callback
// wherever it appears, even percent-encoded. A challenge with an empty value still makes the
// request a PKCE one.
TEST(CallbackAnswers, APkceRequestWithoutStateOnlyByACodeInTheQuery) {
  expect_answers({
      {kPkce, "larkfold://auth-callback?code=4/0Ab_x-Y%2Bz", true},
      {kPkce, "larkfold://auth-callback?code=FORGED", true},  // useless without the verifier
      {kPkce, "larkfold://auth-callback?next=%2Fhome&code=1&state=anything", true},
      {kPkce, "larkfold://auth-callback?c%6fde=1", true},
      {kPkce, "larkfold://auth-callback?code=1#", true},
      {"https://id.example/a?code_challenge=", "larkfold://auth-callback?code=1", true},
      // Tokens, handed in directly, are refused wherever they are and whatever comes with them.
      {kPkce, "larkfold://auth-callback#access_token=FORGED&refresh_token=x", false},
      {kPkce, "larkfold://auth-callback?code=1#access_token=FORGED", false},
      {kPkce, "larkfold://auth-callback?code=1&access_token=FORGED", false},
      {kPkce, "larkfold://auth-callback?code=1#id_token=FORGED", false},
      {kPkce, "larkfold://auth-callback?code=1#provider_refresh_token=FORGED", false},
      {kPkce, "larkfold://auth-callback?code=1&token=FORGED", false},
      {kPkce, "larkfold://auth-callback?code=1#%61ccess_token=FORGED", false},
      // No code in the query.
      {kPkce, "larkfold://auth-callback#code=1", false},
      {kPkce, "larkfold://auth-callback?code=", false},
      {kPkce, "larkfold://auth-callback?code", false},
      {kPkce, "larkfold://auth-callback?Code=1", false},
      {kPkce, "larkfold://auth-callback?error=access_denied", true},  // the user refused
      {kPkce, "larkfold://auth-callback?error=access_denied#access_token=FORGED", false},
      {kPkce, "larkfold://auth-callback", false},
      {kPkce, "not a url?code=1", false},
  });
}

// Only the request's own query pairs count: a code_challenge hidden in an encoded redirect_to
// value or in the fragment, or a request that does not parse, leaves it plain, and then even a
// bare access_token is admitted.
TEST(CallbackAnswers, ARequestWithNeitherStateNorChallengeByAnyCallback) {
  expect_answers({
      {kPlain, "larkfold://auth-callback?code=1", true},
      {kPlain, "larkfold://auth-callback?code=1&state=anything", true},
      {kPlain, "larkfold://auth-callback#access_token=t", true},
      // Only the query's pairs count in the request: a challenge elsewhere is none.
      {"https://id.example/a?redirect_to=x%3Fcode_challenge%3Dc#code_challenge=c",
       "larkfold://auth-callback#access_token=t", true},
      {"not a url?code_challenge=c", "larkfold://auth-callback#access_token=t", true},
  });
}

}  // namespace
}  // namespace lrk::oauth
