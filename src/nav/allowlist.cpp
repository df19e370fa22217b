#include "nav/allowlist.h"

#include <algorithm>

#include "core/build_settings.h"
#include "core/text/ascii.h"

namespace lrk::nav {

namespace {

using text::ascii_lower;

bool host_matches(std::string_view host, const std::string& entry) {
  const std::string pattern = ascii_lower(entry);
  if (pattern.starts_with("*.")) {
    const std::string_view suffix = std::string_view(pattern).substr(2);
    return host == suffix || (host.size() > suffix.size() && host.ends_with(suffix) &&
                              host[host.size() - suffix.size() - 1] == '.');
  }
  return host == pattern;
}

}  // namespace

std::vector<std::string> allowed_hosts(const url::Url& app_url) {
  std::vector<std::string> hosts{
      std::string(build::kWebDomain),
      "*." + std::string(build::kWebDomain),
      std::string(build::kSigninHost),
      std::string(build::kAssetHost),
  };
  if (app_url.has_host()) {
    const std::string host = app_url.hostname();
    const std::string lowered = ascii_lower(host);
    const bool listed = std::ranges::any_of(
        hosts, [&](const std::string& entry) { return ascii_lower(entry) == lowered; });
    if (!host.empty() && !listed) hosts.push_back(host);
  }
  return hosts;
}

bool should_allow_navigation(const url::Url& url, const std::vector<std::string>& allowlist) {
  // 1. The scheme alone decides for larkfold's own and inline content.
  const std::string_view scheme = url.scheme();
  if (scheme == "blob" || scheme == "data" || scheme == "about" || scheme == build::kAssetScheme) {
    return true;
  }
  if (scheme != "http" && scheme != "https") return false;
  // 2-3. The host, lower-cased; a URL without one is refused.
  if (!url.has_host()) return false;
  const std::string host = ascii_lower(url.hostname());
  if (host.empty()) return false;
  // The local asset host is served only under the asset scheme. The engine resolves every
  // "*.localhost" host to this machine, so over http or https it would be any local server.
  if (host == ascii_lower(build::kAssetHost)) return false;
  // 4-5. The first matching entry allows it.
  return std::ranges::any_of(allowlist,
                             [&](const std::string& entry) { return host_matches(host, entry); });
}

}  // namespace lrk::nav
