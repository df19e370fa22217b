/*
 * Resolves request paths of the local asset origin against the embedded assets and builds page
 * URLs for that origin. The path gets a leading slash, then fixed candidates are tried in order,
 * each by a linear exact-match scan, so the first asset in list order wins.
 */
#include "core/context/asset_lookup.h"

#include <string>

#include "core/build_settings.h"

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
  // For "docs/": base "/docs/", trimmed "/docs", candidates "/docs/", "/docs.html",
  // "/docs/index.html", "/index.html". For "/" the third candidate is "/index.html", not
  // "//index.html".
  for (const std::string& candidate :
       {base, trimmed + ".html", (trimmed == "/" ? std::string() : trimmed) + "/index.html",
        std::string("/index.html")}) {
    if (const auto* hit = exact(assets, candidate)) return hit;
  }
  return nullptr;
}

Result<url::Url> asset_page_url(std::string_view path) {
  auto parsed = url::Url::parse(std::string(build::kAssetScheme) + "://" +
                                std::string(build::kAssetHost) + std::string(path));
  if (!parsed) return fail("the local asset origin has no valid URL: " + parsed.error().text);
  return std::move(*parsed);
}

}  // namespace lrk
