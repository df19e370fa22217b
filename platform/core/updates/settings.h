#pragma once
// The update installer's settings as the configuration's "updater" object holds them.
#include <string>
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

}  // namespace lrk::updates
