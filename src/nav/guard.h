#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/url/url.h"

namespace lrk::nav {

// The navigation guard of the main window's web view. It keeps its own copy of the allowlist;
// a refused URL is handed to the desktop when its scheme is http, https, mailto or tel, and to
// the desktop's application for another scheme once the user says yes (never for file,
// javascript, data and their kind); it stays refused in the window.
// A URL in one of the application's own schemes (`app_schemes`, e.g. "larkfold") is a deep link
// of this running instance: it goes to the deep-link service, never to the desktop.
[[nodiscard]] std::function<bool(const url::Url&)> navigation_guard(
    std::vector<std::string> allowlist, std::vector<std::string> app_schemes);

}  // namespace lrk::nav
