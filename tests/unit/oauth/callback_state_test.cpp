#include "core/oauth/callback_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lrk::oauth {
namespace {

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

TEST(CallbackAnswers, TheRequestsStateByteForByteInQueryOrFragment) {
  const std::optional<std::string> abc = "abc";
  const std::optional<std::string> none;
  const struct Case {
    std::string callback;
    std::optional<std::string> state;
    bool answers;
  } cases[] = {
      {"larkfold://auth-callback?code=1&state=abc", abc, true},
      {"larkfold://auth-callback#access_token=t&state=abc", abc, true},
      {"larkfold://auth-callback?code=1&state=%61bc", abc, true},
      {"larkfold://auth-callback?state=abc#state=abc", abc, true},
      {"larkfold://auth-callback?state=a+b", std::optional<std::string>("a b"), true},
      {"larkfold://auth-callback?state=%FF", std::optional<std::string>("\xff"), true},
      // Forged, missing or ambiguous.
      {"larkfold://auth-callback?code=EVIL&state=OTHER", abc, false},
      {"larkfold://auth-callback?code=EVIL", abc, false},
      {"larkfold://auth-callback?code=1&state=ABC", abc, false},
      {"larkfold://auth-callback?code=1&state=abc%20", abc, false},
      {"larkfold://auth-callback?state=abc&state=OTHER", abc, false},
      {"larkfold://auth-callback?state=OTHER#state=abc", abc, false},
      {"larkfold://auth-callback?state=", abc, false},
      // Bytes, not text: two different invalid sequences are not equal.
      {"larkfold://auth-callback?state=%FE", std::optional<std::string>("\xff"), false},
      {"not a url", abc, false},
      // A request without state is answered by any callback.
      {"larkfold://auth-callback?code=1", none, true},
      {"larkfold://auth-callback?code=1&state=anything", none, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(callback_answers(c.callback, c.state), c.answers) << c.callback;
  }
}

}  // namespace
}  // namespace lrk::oauth
