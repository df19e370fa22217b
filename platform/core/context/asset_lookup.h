#pragma once
#include <span>
#include <string_view>

#include "core/context/app_context.h"
#include "core/error.h"
#include "core/url/url.h"

namespace lrk {

// Finds the asset for a request path of the local asset origin, first hit wins:
// the path itself, the path + ".html", the path + "/index.html", then "index.html".
// Returns nullptr only when there is no asset at all.
[[nodiscard]] const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets,
                                              std::string_view path);

// The URL of a page of the local asset origin, such as "lrk://larkfold.localhost/index.html"
// for "/index.html", as the URL parser reads it.
[[nodiscard]] Result<url::Url> asset_page_url(std::string_view path);

}  // namespace lrk
