#pragma once
// The one web context that every web view of larkfold shares, and the hooks that services use
// to take part in each web view (the page bridge adds its scripts there).
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/context/app_context.h"

namespace lrk::gtk {

// Creates the web context on first use (main thread): persistent website data in the user's
// data folder for the bundle identifier, and the local asset origin.
WebKitWebContext* web_context();

// The application context that the window shell was built from.
const AppContext& app_context();
void set_app_context(const AppContext& context);

using WebViewHook = std::function<void(WebKitWebView* view, const std::string& window_label)>;

// Runs `hook` for every web view created from now on, before its first page loads.
void add_web_view_hook(WebViewHook hook);
void run_web_view_hooks(WebKitWebView* view, const std::string& window_label);

}  // namespace lrk::gtk
