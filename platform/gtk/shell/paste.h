#pragma once
// Pasting into a web view from larkfold's own controls (the Edit menu's Paste): the engine's
// paste, unless a browser feature takes its place (one that also carries what the engine
// leaves out of a paste).
#include <webkit2/webkit2.h>

#include <functional>

namespace lrk::gtk {

using PasteRunner = std::function<void(WebKitWebView* view)>;

// Puts `runner` in the place of the engine's paste. Main thread, once.
void set_paste_runner(PasteRunner runner);

// Pastes into `view` as a paste key would. Main thread.
void paste_into(WebKitWebView* view);

}  // namespace lrk::gtk
