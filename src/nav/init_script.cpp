/*
 * Assembles the per-document script as plain text: four assignments to window globals, each a JSON
 * literal or an integer, followed by the embedded link interception script, which is appended last
 * so that its code finds the globals already set.
 */
#include "nav/init_script.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace lrk::embedded {
extern const std::string_view kLinkInterceptScript;
}  // namespace lrk::embedded

namespace lrk::nav {

namespace {

// JSON as RFC 8259 writes it: "/" and non-ASCII characters stay as they are.
std::string to_json(const nlohmann::json& value, std::string_view fallback) {
  try {
    // Strict handling throws on a string that is not valid UTF-8 rather than writing replacement
    // characters; the catch then writes the fallback literal, so the script still parses.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::string(fallback);
  }
}

}  // namespace

std::string build_init_script(const url::Url& app_url, const std::vector<std::string>& allowlist) {
  std::string script;
  script += "window.__LRK_APP_URL__ = " + to_json(app_url.href(), "null") + ";\n";
  script += "window.__LRK_ALLOWED_HOSTS__ = " + to_json(allowlist, "[]") + ";\n";
  script += "window.__LRK_DESKTOP_INSET__ = " + std::to_string(kDesktopInset) + ";\n";
  script += "window.__LRK_NATIVE_OAUTH__ = true;\n";
  script += embedded::kLinkInterceptScript;
  return script;
}

}  // namespace lrk::nav
