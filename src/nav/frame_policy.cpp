#include "nav/frame_policy.h"

#include <string_view>

#include "core/build_settings.h"

namespace lrk::nav {

namespace {

// Host names only: a policy's host sources have no form for an IPv6 address, and a character
// outside a host name could end the source or the directive.
bool is_host_source(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (!plain) return false;
  }
  return true;
}

void add_host(std::string& policy, std::string_view host) {
  for (const char* scheme : {" http://", " https://"}) {
    policy += scheme;
    policy += host;
    policy += ":*";
  }
}

}  // namespace

std::string frame_source_policy(const std::vector<std::string>& allowlist) {
  std::string policy = "frame-src data: blob: about: " + std::string(build::kAssetScheme) + ":";
  for (const auto& entry : allowlist) {
    const bool wildcard = entry.starts_with("*.");
    const std::string_view host = wildcard ? std::string_view(entry).substr(2) : entry;
    if (!is_host_source(host)) continue;
    add_host(policy, host);
    if (wildcard) add_host(policy, "*." + std::string(host));
  }
  return policy;
}

}  // namespace lrk::nav
