#include "oauth/authorization_url.h"

#include "core/build_settings.h"
#include "core/url/form_urlencoded.h"
#include "core/url/url.h"

namespace lrk::oauth {

namespace {

constexpr std::string_view kAuthorizePath = "/auth/v1/authorize";
constexpr std::string_view kRedirectKey = "redirect_to";

std::unexpected<Error> refused() {
  return fail(std::string(kUnexpectedSignInUrl));
}

}  // namespace

Result<void> validate_authorization_url(std::string_view url) {
  const auto parsed = url::Url::parse(url);
  if (!parsed) return fail(std::string(kInvalidSignInUrl));
  if (parsed->scheme() != "https") return refused();
  if (!parsed->has_host() || parsed->hostname() != build::kSigninHost) return refused();
  // The browser opens exactly the host the sheet names: no user name, password or port beside it
  // (the default port, written or not, is no port).
  if (!parsed->username().empty() || !parsed->password().empty()) return refused();
  if (parsed->port_number()) return refused();
  if (parsed->pathname() != kAuthorizePath) return refused();
  // Exactly one "redirect_to" pair, and it names the callback: with several, which one the
  // service follows is its own choice. Other pairs and the fragment are not looked at.
  int redirects = 0;
  bool to_callback = false;
  for (const auto& [name, value] : url::parse_form_urlencoded(parsed->query().value_or(""))) {
    if (name != kRedirectKey) continue;
    ++redirects;
    to_callback = is_auth_callback(value);
  }
  if (redirects != 1 || !to_callback) return refused();
  return {};
}

bool is_auth_callback(std::string_view url) {
  const auto parsed = url::Url::parse(url);
  return parsed && parsed->scheme() == kCallbackScheme && parsed->has_host() &&
         parsed->hostname() == kCallbackHost;
}

}  // namespace lrk::oauth
