#pragma once
// The system's sign-in session: the authorization URL opens where the user signs in (here the
// user's default web browser), while a small modal sheet over larkfold's window waits for the
// browser to come back to larkfold's callback URL. At most one sign-in waits at a time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::shell {

// How a sign-in ended: the callback URL exactly as delivered, or nullopt when the user cancelled
// it (Cancel, Escape, closing the sheet) or a newer sign-in took its place.
using WebAuthOutcome = Result<std::optional<std::string>>;
using WebAuthCompletion = std::function<void(WebAuthOutcome)>;

// Starts a sign-in at `url`, anchored on the window labelled `window_label`; a sign-in that is
// still waiting ends first, as cancelled. Fails without starting, and without calling
// `completion`, with "could not find the larkfold window" or "the browser could not start
// sign-in". Otherwise `completion` runs at most once, on the main thread; a session torn down
// without an answer drops it uncalled. Main thread only.
[[nodiscard]] Result<void> start_web_auth_session(std::string_view window_label, std::string url,
                                                  WebAuthCompletion completion);

// What became of a callback URL handed to the waiting sign-in.
enum class CallbackDelivery {
  kNoSignInWaiting,  // nothing happened
  kEnded,            // the sign-in ended with it: its sheet closed
  kNotItsCallback,   // the callback does not carry what its request asks for (its `state`, or
                     // only a code): the sign-in keeps waiting
};

// Hands a callback URL that the system opened larkfold with to the waiting sign-in, which ends
// with it only when the callback answers its request (CallbackExpectation). Main thread.
[[nodiscard]] CallbackDelivery complete_web_auth_session(const std::string& callback_url);

}  // namespace lrk::shell
