#pragma once
// Which authorization URLs a page may hand to the browser sign-in: an authorization request to
// the sign-in project whose redirect target is larkfold's own callback URL. Pure; any thread.
#include <string_view>

#include "core/error.h"

namespace lrk::oauth {

// The application's own callback: scheme and host of the URL the browser returns to.
inline constexpr std::string_view kCallbackScheme = "larkfold";
inline constexpr std::string_view kCallbackHost = "auth-callback";

// The two refusals, passed to the page unchanged.
inline constexpr std::string_view kInvalidSignInUrl = "invalid sign-in url";
inline constexpr std::string_view kUnexpectedSignInUrl = "refused an unexpected sign-in url";

// Succeeds for an https URL on the sign-in project host, without user name, password or port,
// whose path is "/auth/v1/authorize" and whose decoded query holds exactly one "redirect_to"
// pair, naming a larkfold://auth-callback URL. Text that is not an absolute URL fails with
// "invalid sign-in url", every other URL with "refused an unexpected sign-in url". Logs nothing.
[[nodiscard]] Result<void> validate_authorization_url(std::string_view url);

// Whether `url` parses as an absolute URL in the callback scheme on the callback host (exact,
// byte for byte: the host of a non-special scheme keeps its case). Its path, query and fragment
// are not looked at.
[[nodiscard]] bool is_auth_callback(std::string_view url);

}  // namespace lrk::oauth
