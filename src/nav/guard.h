#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shell/window.h"

namespace lrk::nav {

// The navigation guard of the main window's web view. It keeps its own copy of the allowlist
// and lets a navigation to an allowed URL proceed. Every other navigation stays refused in the
// window, and only the user opens things outside it: a refused URL leaves the window when the
// page goes there on an action of the user's, never for a frame or a page on its own (those get
// one "[nav]" line). A navigation whose frame the window shell does not report is taken as the
// page's: the embedding policy (nav/frame_policy.h) keeps frames from navigating anywhere the
// guard refuses. A URL that leaves the window goes to the desktop when its scheme is http, https,
// mailto or tel, and to the desktop's application for another scheme once the user says yes
// (never for file, javascript, data and their kind). A URL in one of the application's own
// schemes (`app_schemes`, e.g. "larkfold") is a deep link of this running instance: it goes to
// the deep-link service, never to the desktop.
[[nodiscard]] std::function<bool(const shell::Navigation&)> navigation_guard(
    std::vector<std::string> allowlist, std::vector<std::string> app_schemes);

}  // namespace lrk::nav
