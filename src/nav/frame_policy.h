#pragma once
// What a document of the main window may embed, as a content security policy that the web view
// applies to every document. The engine enforces it in the web process before a frame's
// navigation (its first load, a redirect, a refresh, its own script, a click in it) is even
// proposed, so a frame that may not be there, or a frame's way to any other URL (mailto:,
// another application's link), is refused quietly and never reaches the navigation guard. Plugin
// objects (<object>, <embed>) are not allowed at all: such an element is a frame that the page's
// frame rule does not cover.
#include <optional>
#include <string>
#include <vector>

namespace lrk::nav {

// "frame-src ...; object-src 'none'". Frames are admitted from the product's hosts (allowlist
// entries: a host, or "*." and a domain, which also admits the domain) over https on the
// default port, from `trusted_origin` ("scheme://host:port", the development server that the
// user named for this run) exactly, from the local asset origin, and as data:, blob: and about:
// documents. The local asset host is admitted only under the asset scheme.
[[nodiscard]] std::string embedding_policy(const std::vector<std::string>& product_hosts,
                                           const std::optional<std::string>& trusted_origin);

}  // namespace lrk::nav
