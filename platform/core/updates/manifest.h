#pragma once
// The update manifest: validation, and the choice of an update from a valid one.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/updates/semver.h"
#include "core/updates/target.h"
#include "core/updates/update_record.h"

namespace lrk::updates {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Static form: the "platforms" object, in the manifest's order. Empty means the dynamic form.
  std::vector<std::pair<std::string, PlatformEntry>> platforms;
  bool has_platforms = false;
  PlatformEntry dynamic;  // the dynamic form's top-level "url" and "signature"
  nlohmann::json raw;
};

// Validates a manifest: "version" (or "name") with optional leading "v"s, "notes", "pub_date"
// (RFC 3339), and either "platforms" or the top-level "url" and "signature".
[[nodiscard]] Result<ReleaseManifest> parse_release_manifest(const nlohmann::json& manifest);

// Offers the manifest's release when its version is greater than the target's running version:
// nullopt means no update. Fails when no platform key of the target is present.
[[nodiscard]] Result<std::optional<UpdateRecord>> choose_update(const ReleaseManifest& manifest,
                                                                const Target& target);

}  // namespace lrk::updates
