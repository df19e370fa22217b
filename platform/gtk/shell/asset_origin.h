#pragma once
// The local asset origin: larkfold's own pages, served from memory under a custom scheme that
// the web view treats as secure and CORS-enabled.
#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "core/context/app_context.h"

namespace lrk::gtk {

void register_asset_origin(WebKitWebContext* context, std::span<const EmbeddedAsset> assets);

}  // namespace lrk::gtk
