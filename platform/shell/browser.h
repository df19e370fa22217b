#pragma once
// What a desktop window of a web product offers beyond a bare web view: downloads, desktop
// notifications, permission questions, print, zoom, find in page, a trimmed context menu,
// spelling, file pickers and recovery from a lost web process or network.
#include <string>
#include <vector>

namespace lrk::shell {

// Turns the browser features on for every web view created from now on. The product's origins
// are `allowlist`'s hosts over https (entries as the host allowlist has them: "host" or
// "*.domain"); pages anywhere else are refused downloads, notifications and permissions without
// a question. Main thread, before the first window exists.
void enable_browser_features(std::vector<std::string> allowlist);

}  // namespace lrk::shell
