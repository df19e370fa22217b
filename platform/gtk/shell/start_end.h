#pragma once
// The end of start-up, as shell::after_start() waits for it: each web view is watched until the
// web app's first page has loaded in one of them.
#include <webkit2/webkit2.h>

namespace lrk::gtk {

// Watches `view`'s loads; the first page that loads from outside the local asset origin ends
// start-up. The first view watched also starts the 10 s limit.
void watch_for_start_end(WebKitWebView* view);

}  // namespace lrk::gtk
