#pragma once
// A sign-in request and the browser's callback that answers it, bound by the request's `state`:
// a callback that does not carry the same state was not sent for this request (a forged or a
// stale one) and must not end it. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace lrk::oauth {

// The `state` of an authorization URL: the percent-decoded value of the first "state" pair of
// its query. nullopt when the URL has none, or is no URL.
[[nodiscard]] std::optional<std::string> request_state(std::string_view authorization_url);

// Whether `callback_url` answers a request that carried `state`. Without a state every callback
// does. With one, the callback's query and fragment must hold at least one "state" pair, and
// every such pair's decoded value must equal `state` byte for byte.
[[nodiscard]] bool callback_answers(std::string_view callback_url,
                                    const std::optional<std::string>& state);

}  // namespace lrk::oauth
