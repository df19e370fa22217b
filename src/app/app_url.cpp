#include "app/app_url.h"

#include <algorithm>
#include <array>

#include "core/text/utf8.h"

namespace lrk::app {

Result<ResolvedAppUrl> resolve_app_url(const char* override_value, std::string_view default_text) {
  std::optional<std::string> log_line;
  // 1. An unset or non-UTF-8 override counts as no override. The text is not touched.
  if (override_value && text::is_valid_utf8(override_value)) {
    // 2. The URL Standard's own rules trim and clean the text; any scheme is accepted.
    auto parsed = url::Url::parse(override_value);
    if (parsed) return ResolvedAppUrl{std::move(*parsed), std::nullopt};
    // 3. Not a URL: say so and fall back to the default.
    log_line = "[config] LRK_DESKTOP_APP_URL '" + std::string(override_value) +
               "' is not a valid URL (" + parsed.error().text + "), using default";
  }
  auto fallback = url::Url::parse(default_text);
  if (!fallback) return fail("DEFAULT_APP_URL is a valid URL");
  return ResolvedAppUrl{std::move(*fallback), std::move(log_line)};
}

std::optional<std::string> development_origin(const url::Url& app_url) {
  constexpr std::array<std::string_view, 3> kLoopbackHosts = {"localhost", "127.0.0.1", "[::1]"};
  const std::string_view scheme = app_url.scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!app_url.has_host()) return std::nullopt;
  const std::string host = app_url.hostname();
  if (std::ranges::find(kLoopbackHosts, host) == kLoopbackHosts.end()) return std::nullopt;
  // The parser leaves the port empty when it is the scheme's default: a development server
  // is named by its own port.
  const std::string port = app_url.port();
  if (port.empty()) return std::nullopt;
  return std::string(scheme) + "://" + host + ":" + port;
}

}  // namespace lrk::app
