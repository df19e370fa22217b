#include "nav/frame_policy.h"

#include <string_view>

#include "core/build_settings.h"
#include "core/text/ascii.h"

namespace lrk::nav {

namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

// Host names only: a policy's host sources have no form for an IPv6 address, and a character
// outside a host name could end the source or the directive.
bool is_host_source(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!is_host_char(c)) return false;
  }
  return true;
}

// "http://host:port" or "https://host[:port]" with a host name and a port of digits.
bool is_origin_source(std::string_view origin) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!origin.starts_with(scheme)) continue;
    const std::string_view rest = origin.substr(scheme.size());
    const auto colon = rest.find(':');
    if (!is_host_source(rest.substr(0, colon))) return false;
    if (colon == std::string_view::npos) return true;
    const std::string_view port = rest.substr(colon + 1);
    if (port.empty()) return false;
    for (const char c : port) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  }
  return false;
}

void add_source(std::string& policy, std::string_view source) {
  const std::string entry = " " + std::string(source);
  // Each source once: "*.d" and "d" both name d.
  if ((policy + " ").find(entry + " ") != std::string::npos) return;
  policy += entry;
}

}  // namespace

std::string embedding_policy(const std::vector<std::string>& product_hosts,
                             const std::optional<std::string>& trusted_origin) {
  std::string policy = "frame-src data: blob: about: " + std::string(build::kAssetScheme) + ":";
  const std::string asset_host = text::ascii_lower(build::kAssetHost);
  for (const auto& entry : product_hosts) {
    const bool wildcard = entry.starts_with("*.");
    const std::string host = text::ascii_lower(wildcard ? entry.substr(2) : entry);
    if (!is_host_source(host) || host == asset_host) continue;
    // No port: the default one only. Another port of the same host is another server.
    add_source(policy, "https://" + host);
    if (wildcard) add_source(policy, "https://*." + host);
  }
  if (trusted_origin && is_origin_source(*trusted_origin)) add_source(policy, *trusted_origin);
  return policy + "; object-src 'none'";
}

}  // namespace lrk::nav
