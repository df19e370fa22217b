#pragma once
// What frames a document of the main window may hold: the host allowlist, as a content security
// policy that the web view applies to every document. The engine enforces it in the web process
// before a frame's navigation (its first load, a redirect, a refresh) is even proposed, so a
// frame off the allowlist is refused quietly and never handed to the desktop: only the top-level
// page's navigations reach the navigation guard's hand-over.
#include <string>
#include <vector>

namespace lrk::nav {

// "frame-src ..." admitting the allowlist's hosts over http and https on any port (a "*." entry
// also admits its domain), the local asset origin, and data:, blob: and about: frames.
[[nodiscard]] std::string frame_source_policy(const std::vector<std::string>& allowlist);

}  // namespace lrk::nav
