/*
 * Reads the updater section of the configuration and checks that every endpoint is a strict https
 * URL.
 */
#include "core/updates/settings.h"

#include <algorithm>

#include "core/url/url.h"

namespace lrk::updates {

bool is_https_url(std::string_view text) {
  // The parser forgives what a configuration should not hold: spaces and controls it would strip,
  // and extra slashes before the host ("https:///host").
  if (std::ranges::any_of(
          text, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
    return false;
  auto url = url::Url::parse(text);
  if (!url || url->scheme() != "https" || url->hostname().empty()) return false;
  const std::string_view rest = text.substr(url->scheme().size() + 1);  // after "https:"
  return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/' && rest[2] != '\\';
}

Result<UpdaterSettings> read_updater_settings(const nlohmann::json& section) {
  if (!section.is_object()) return fail("the updater settings are not an object");
  UpdaterSettings settings;
  if (auto it = section.find("endpoints"); it != section.end()) {
    if (!it->is_array()) return fail("the updater `endpoints` are not a list");
    // The first bad endpoint fails the whole read. A missing `endpoints` key leaves the list
    // empty.
    for (const auto& endpoint : *it) {
      if (!endpoint.is_string()) return fail("an updater endpoint is not a string");
      const auto& url = endpoint.get_ref<const std::string&>();
      if (!is_https_url(url))
        return fail("the updater endpoint \"" + url + "\" does not use https");
      settings.endpoints.push_back(url);
    }
  }
  auto key = section.find("pubkey");
  // The key must be present and a non-empty string; its content is not decoded here.
  if (key == section.end() || !key->is_string() || key->get_ref<const std::string&>().empty())
    return fail("the updater `pubkey` is not set");
  settings.pubkey = key->get<std::string>();
  return settings;
}

}  // namespace lrk::updates
