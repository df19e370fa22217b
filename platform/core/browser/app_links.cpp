#include "core/browser/app_links.h"

#include <algorithm>
#include <array>

#include "core/build_settings.h"

namespace lrk::browser {

bool asks_before_opening(std::string_view scheme, const std::vector<std::string>& app_schemes) {
  // Handed to the desktop without a question, or shown by the web view itself.
  constexpr std::array<std::string_view, 4> kWeb = {"http", "https", "mailto", "tel"};
  // Local content, code, or the engine's own pages: never handed to anything.
  constexpr std::array<std::string_view, 10> kNever = {
      "file",     "javascript", "data",        "blob",     "about",
      "vbscript", "filesystem", "view-source", "resource", "jar"};
  if (scheme.empty() || scheme == build::kAssetScheme || scheme == build::kBridgeScheme) {
    return false;
  }
  if (std::ranges::find(kWeb, scheme) != kWeb.end()) return false;
  if (std::ranges::find(kNever, scheme) != kNever.end()) return false;
  return std::ranges::find(app_schemes, scheme) == app_schemes.end();
}

}  // namespace lrk::browser
