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
  if (parsed->pathname() != kAuthorizePath) return refused();
  // The first "redirect_to" pair that names the callback admits the URL; other pairs, the port,
  // the user name and the fragment are not looked at.
  for (const auto& [name, value] : url::parse_form_urlencoded(parsed->query().value_or(""))) {
    if (name == kRedirectKey && is_auth_callback(value)) return {};
  }
  return refused();
}

bool is_auth_callback(std::string_view url) {
  const auto parsed = url::Url::parse(url);
  return parsed && parsed->scheme() == kCallbackScheme && parsed->has_host() &&
         parsed->hostname() == kCallbackHost;
}

}  // namespace lrk::oauth
