#include "core/updates/settings.h"

#include <algorithm>
#include <cctype>

namespace lrk::updates {
namespace {

// An absolute URL whose scheme is https (in any case) and whose authority is not empty.
bool is_https_url(std::string_view url) {
  constexpr std::string_view kPrefix = "https://";
  if (url.size() <= kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return false;
  }
  const char after = url[kPrefix.size()];
  if (after == '/' || after == '?' || after == '#') return false;
  return std::ranges::none_of(
      url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace

Result<UpdaterSettings> read_updater_settings(const nlohmann::json& section) {
  if (!section.is_object()) return fail("the updater settings are not an object");
  UpdaterSettings settings;
  if (auto it = section.find("endpoints"); it != section.end()) {
    if (!it->is_array()) return fail("the updater `endpoints` are not a list");
    for (const auto& endpoint : *it) {
      if (!endpoint.is_string()) return fail("an updater endpoint is not a string");
      const auto& url = endpoint.get_ref<const std::string&>();
      if (!is_https_url(url))
        return fail("the updater endpoint \"" + url + "\" does not use https");
      settings.endpoints.push_back(url);
    }
  }
  auto key = section.find("pubkey");
  if (key == section.end() || !key->is_string() || key->get_ref<const std::string&>().empty())
    return fail("the updater `pubkey` is not set");
  settings.pubkey = key->get<std::string>();
  return settings;
}

}  // namespace lrk::updates
