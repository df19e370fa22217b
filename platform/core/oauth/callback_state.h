#pragma once
// A sign-in request and the browser's callback that answers it. A request that carries a
// `state` is bound to it: a callback that does not carry the same state was not sent for this
// request (a forged or a stale one) and must not end it. A request that asks for a code with a
// PKCE challenge and carries no state is answered only by a code, which nobody can exchange
// without the page's verifier, or by the provider's refusal: tokens handed in directly would be
// taken as they come, so a callback that carries any is refused. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lrk::oauth {

// The `state` of an authorization URL: the percent-decoded value of the first "state" pair of
// its query. nullopt when the URL has none, or is no URL.
[[nodiscard]] std::optional<std::string> request_state(std::string_view authorization_url);

// What the callback of one sign-in request must carry, read from its authorization URL.
class CallbackExpectation {
 public:
  // With a "state" pair in its query: the request's state (request_state). Otherwise, with a
  // "code_challenge" pair: a code. With neither: nothing, and any callback answers it.
  [[nodiscard]] static CallbackExpectation of_request(std::string_view authorization_url);

  // Whether `callback_url` answers the request.
  // - A state: the callback's query and fragment hold at least one "state" pair, and every such
  //   pair's decoded value equals the request's state byte for byte.
  // - A code: the callback's query holds a "code" pair (or the provider's "error") with a value,
  //   and neither its query nor its fragment holds a token ("token", or a name that ends in
  //   "_token": "access_token", "refresh_token", "id_token", ...).
  [[nodiscard]] bool answered_by(std::string_view callback_url) const;

 private:
  enum class Proof { kNothing, kState, kCode };
  CallbackExpectation(Proof proof, std::string state) : proof_(proof), state_(std::move(state)) {}

  Proof proof_;
  std::string state_;  // kState: the request's state
};

}  // namespace lrk::oauth
