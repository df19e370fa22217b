#pragma once
// What a desktop window of a web product offers beyond a bare web view: downloads, desktop
// notifications, permission questions, print, zoom, find in page, a trimmed context menu,
// spelling, file pickers and recovery from a lost web process or network.
#include <optional>
#include <string>
#include <vector>

namespace lrk::shell {

// Turns the browser features on for every web view created from now on. The product's origins
// are `allowlist`'s hosts over https (entries as the host allowlist has them: "host" or
// "*.domain"); pages anywhere else are refused downloads, notifications and permissions without
// a question. `trusted_origin` ("scheme://host:port"), when given, counts as one of the
// product's origins too. Main thread, before the first window exists.
void enable_browser_features(std::vector<std::string> allowlist,
                             std::optional<std::string> trusted_origin);

// Turns WebKit's developer extras on for every web view created from now on: Inspect Element in
// the context menu, and Ctrl+Shift+I opens the Web Inspector. Main thread, before the first
// window exists.
void enable_web_inspector();

}  // namespace lrk::shell
