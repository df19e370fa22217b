#pragma once
// The update installer's settings as the configuration's "updater" object holds them, read once
// at startup into the application context.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace lrk::updates {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // every one https
  std::string pubkey;                  // Base64 text of a minisign public-key file
};

// Reads {"endpoints": [...], "pubkey": "..."}. An endpoint that is not an https URL, or a value
// of the wrong type, is an error. An empty endpoint list is accepted here; preparing an installer
// from it fails.
[[nodiscard]] Result<UpdaterSettings> read_updater_settings(const nlohmann::json& updater_section);

// An absolute https URL with a host, as the URL parser reads it, written without spaces, control
// characters or extra slashes before the host.
[[nodiscard]] bool is_https_url(std::string_view text);

}  // namespace lrk::updates
