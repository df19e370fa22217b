#pragma once
// The bridge's content rule (core/bridge/caller_filter.h) on WebKitGTK: compiled once by the
// engine's content-filter store, then part of every web view's content manager.
#include <webkit2/webkit2.h>

namespace lrk::gtk::bridge {

// Starts compiling the rule from the application's access policy. Call once, before the first
// web view; the engine compiles in the background.
void compile_caller_filter();

// Gives `view` the rule: at once when it is compiled, else as soon as it is.
void apply_caller_filter(WebKitWebView* view);

}  // namespace lrk::gtk::bridge
