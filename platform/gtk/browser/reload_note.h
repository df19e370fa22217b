#pragma once
// The quiet line over the top of the page that says the page was reloaded after its web process
// ended, so that words typed just before and lost with it are not a mystery. No dialog, and the
// keyboard stays where it was. Main thread only.
#include <webkit2/webkit2.h>

namespace lrk::gtk::browser {

// Shows "The page stopped and was reloaded." over the page of `view`, until the user closes it
// or for a few seconds.
void show_reload_note(WebKitWebView* view);

// Takes the line away, if shown.
void hide_reload_note(WebKitWebView* view);

}  // namespace lrk::gtk::browser
