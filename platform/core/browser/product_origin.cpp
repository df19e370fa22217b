#include "core/browser/product_origin.h"

#include <algorithm>
#include <utility>

#include "core/text/ascii.h"
#include "core/url/url.h"

namespace lrk::browser {

namespace {

bool entry_matches(std::string_view host, const std::string& entry) {
  // "*.example.com" matches example.com and a.example.com but not badexample.com, because the
  // character before the suffix must be a dot.
  if (entry.starts_with("*.")) {
    const std::string_view suffix = std::string_view(entry).substr(2);
    return host == suffix || (host.size() > suffix.size() && host.ends_with(suffix) &&
                              host[host.size() - suffix.size() - 1] == '.');
  }
  return host == entry;
}

// The URL whose origin counts: the inner URL of a blob: URL, else the URL itself.
std::optional<url::Url> origin_url(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed) return std::nullopt;
  if (parsed->scheme() == "blob") {
    auto inner = url::Url::parse(parsed->pathname());
    // Only an http(s) inner URL gives a blob an origin; other inner URLs, and ones that do not
    // parse, give none.
    if (!inner || (inner->scheme() != "http" && inner->scheme() != "https")) return std::nullopt;
    return std::move(*inner);
  }
  return std::move(*parsed);
}

}  // namespace

ProductOrigins::ProductOrigins(std::vector<std::string> allowlist) {
  for (auto& entry : allowlist) {
    if (!entry.empty()) entries_.push_back(text::ascii_lower(entry));
  }
}

ProductOrigins::ProductOrigins(std::vector<std::string> allowlist,
                               std::optional<std::string> trusted_origin)
    : ProductOrigins(std::move(allowlist)) {
  trusted_origin_ = std::move(trusted_origin);
}

bool ProductOrigins::host_is_listed(std::string_view host) const {
  const std::string lowered = text::ascii_lower(host);
  // Without this check, an entry "*." would match an empty host, since its suffix is empty.
  if (lowered.empty()) return false;
  return std::ranges::any_of(
      entries_, [&](const std::string& entry) { return entry_matches(lowered, entry); });
}

std::vector<std::string> ProductOrigins::exact_hosts() const {
  std::vector<std::string> hosts;
  for (const auto& entry : entries_) {
    // A wildcard entry gives its domain, so "a.com" and "*.a.com" appear once, as "a.com".
    std::string host = entry.starts_with("*.") ? entry.substr(2) : entry;
    if (!host.empty() && std::ranges::find(hosts, host) == hosts.end()) {
      hosts.push_back(std::move(host));
    }
  }
  return hosts;
}

bool ProductOrigins::contains(std::string_view url) const {
  // The trusted origin is compared as a whole origin string, so it may admit http or any port. A
  // URL without an origin gives nullopt, which never equals a trusted origin that is set.
  if (trusted_origin_ && origin_of(url) == trusted_origin_) return true;
  const auto parsed = origin_url(url);
  // Listed hosts count only over https; an http URL on a listed host is refused.
  if (!parsed || parsed->scheme() != "https" || !parsed->has_host()) return false;
  return host_is_listed(parsed->hostname());
}

std::optional<std::string> origin_of(std::string_view url) {
  const auto parsed = origin_url(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") ||
      !parsed->has_host()) {
    return std::nullopt;
  }
  std::string origin = std::string(parsed->scheme()) + "://" + parsed->hostname();
  if (const std::string port = parsed->port(); !port.empty()) origin += ":" + port;
  return origin;
}

}  // namespace lrk::browser
