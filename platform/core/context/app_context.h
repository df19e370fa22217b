#pragma once
// The application context: the read-only record fixed when larkfold is built. It is created
// once at startup and handed whole to the window shell.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/policy/access_policy.h"
#include "core/updates/semver.h"
#include "core/updates/settings.h"

namespace lrk {

struct Identity {
  std::string product_name;  // "larkfold"
  std::string version;       // "0.3.0"
  updates::Version semver;   // the same version, parsed
  std::string bundle_id;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
};

// A page served by the local asset origin.
struct EmbeddedAsset {
  std::string path;  // "/index.html"
  std::string_view bytes;
  std::string mime_type;
};

// 8-bit RGBA pixels, rows from top to bottom.
struct RgbaImage {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> pixels;
};

struct AppContext {
  Identity identity;
  std::vector<EmbeddedAsset> assets;
  RgbaImage default_icon;
  // The URL schemes that open larkfold (the deep-link service's "desktop" schemes).
  std::vector<std::string> deep_link_schemes;
  // The update installer's settings, read once from "updater" (every endpoint https).
  updates::UpdaterSettings updater;
  // The page bridge's access policy, built from capability `main`.
  policy::AccessPolicy access_policy;
};

}  // namespace lrk
