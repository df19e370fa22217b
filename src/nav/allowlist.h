#pragma once
// Which hosts the main window may show.
#include <string>
#include <vector>

#include "core/url/url.h"

namespace lrk::nav {

// The host allowlist: the product's web domain, "*." and that domain, the sign-in project
// host, the local asset host, and the app URL's own host when no entry already equals it.
[[nodiscard]] std::vector<std::string> allowed_hosts(const url::Url& app_url);

// Whether the window may show `url`: blob, data, about and the local asset scheme always;
// http and https when the host matches an entry (ASCII case ignored; "*.d" matches d and every
// host below it) and is not the local asset host, which only the asset scheme serves; nothing
// else.
[[nodiscard]] bool should_allow_navigation(const url::Url& url,
                                           const std::vector<std::string>& allowlist);

}  // namespace lrk::nav
