#pragma once
// The local asset origin: larkfold's own pages, served from memory under a custom scheme that
// the web view treats as secure and CORS-enabled.
#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "core/context/app_context.h"

namespace lrk::gtk {

void register_asset_origin(WebKitWebContext* context, std::span<const EmbeddedAsset> assets);

// The URL of a page of the local asset origin, e.g. "lrk://larkfold.localhost/index.html".
std::string asset_url(std::string_view path);

}  // namespace lrk::gtk
