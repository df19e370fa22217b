#include "core/bridge/caller_filter.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/ascii.h"
#include "core/url/url.h"
#include "core/url/url_pattern.h"

namespace lrk::bridge {

namespace {

// Indexes into url::UrlPattern::kComponentNames.
constexpr std::size_t kProtocol = 0;
constexpr std::size_t kHostname = 3;
constexpr std::size_t kPort = 4;

bool is_plain(std::string_view text, std::string_view also) {
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || also.find(c) != std::string::npos;
  });
}

// The text, with every character that the engine's rule expressions give a meaning escaped.
std::string literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The start of every frame URL whose origin is scheme://host[:port] as given. After the host
// comes the port or the path: a URL's authority ends at its first "/", so a host with a user
// name in front ("https://evil@host/") or more after it cannot take the place of `host`.
std::string origin_prefix(std::string_view scheme, std::string_view host_expression,
                          std::string_view port) {
  std::string prefix = "^" + literal(scheme) + "://" + std::string(host_expression);
  if (!port.empty()) prefix += ":" + literal(port);
  return prefix + "/";
}

// The frame URL expression of a remote grant's pattern, or nullopt for a pattern other than
// scheme://host[:port]/... with a fixed scheme, a fixed port (or none) and a host that is fixed
// or "*." and a domain.
std::optional<std::string> remote_prefix(const url::UrlPattern& pattern) {
  const std::string protocol = text::ascii_lower(pattern.component_pattern(kProtocol));
  const std::string hostname = text::ascii_lower(pattern.component_pattern(kHostname));
  const std::string& port = pattern.component_pattern(kPort);
  if (!is_plain(protocol, "+-.") || !(port.empty() || is_plain(port, ""))) return std::nullopt;
  if (hostname.starts_with("*.") && is_plain(hostname.substr(2), ".-")) {
    return origin_prefix(protocol, "[^/?#]*\\." + literal(hostname.substr(2)), port);
  }
  if (is_plain(hostname, ".-")) return origin_prefix(protocol, literal(hostname), port);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> admitted_frame_expressions(
    const policy::AccessPolicy& policy, std::string_view asset_scheme,
    std::string_view asset_host) {
  std::vector<std::string> admitted;
  const auto add = [&](std::string prefix) {
    if (std::ranges::find(admitted, prefix) == admitted.end())
      admitted.push_back(std::move(prefix));
  };
  for (const auto& [operation, grants] : policy.grants) {
    for (const auto& grant : grants) {
      if (std::holds_alternative<policy::LocalContext>(grant.context)) {
        add(origin_prefix(text::ascii_lower(asset_scheme), literal(text::ascii_lower(asset_host)),
                          ""));
        continue;
      }
      // A trusted development origin: exactly that scheme, host and port.
      if (const auto* exact = std::get_if<policy::OriginContext>(&grant.context)) {
        const auto origin = url::Url::parse(exact->origin + "/");
        if (!origin) return std::nullopt;
        add(origin_prefix(origin->scheme(), literal(origin->hostname()), origin->port()));
        continue;
      }
      auto prefix = remote_prefix(std::get<policy::RemoteContext>(grant.context).pattern);
      if (!prefix) return std::nullopt;
      add(std::move(*prefix));
    }
  }
  return admitted;
}

std::optional<std::string> caller_filter_rules(const policy::AccessPolicy& policy,
                                               std::string_view bridge_scheme,
                                               std::string_view asset_scheme,
                                               std::string_view asset_host) {
  auto admitted = admitted_frame_expressions(policy, asset_scheme, asset_host);
  if (!admitted) return std::nullopt;
  nlohmann::json trigger = {{"url-filter", "^" + literal(text::ascii_lower(bridge_scheme)) + ":"}};
  if (!admitted->empty()) trigger["unless-frame-url"] = std::move(*admitted);
  const nlohmann::json rules =
      nlohmann::json::array({{{"trigger", std::move(trigger)}, {"action", {{"type", "block"}}}}});
  return rules.dump();
}

}  // namespace lrk::bridge
