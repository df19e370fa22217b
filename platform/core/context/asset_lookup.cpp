#include "core/context/asset_lookup.h"

#include <string>

namespace lrk {

namespace {

const EmbeddedAsset* exact(std::span<const EmbeddedAsset> assets, std::string_view path) {
  for (const auto& asset : assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  std::string base(path);
  if (base.empty() || base.front() != '/') base.insert(base.begin(), '/');
  std::string trimmed = base;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  for (const std::string& candidate :
       {base, trimmed + ".html", (trimmed == "/" ? std::string() : trimmed) + "/index.html",
        std::string("/index.html")}) {
    if (const auto* hit = exact(assets, candidate)) return hit;
  }
  return nullptr;
}

}  // namespace lrk
