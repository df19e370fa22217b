#pragma once
// Key presses reach the focused page first, as in a browser: the window's accelerators act on
// a key only when the page (or the focused field of larkfold's own, such as the find bar) left
// it unhandled. WebKit hands a key the page did not handle back to the window, which then runs
// the accelerator. A few keys are larkfold's before the page.
#include <gtk/gtk.h>

#include <array>

namespace lrk::gtk {

// The actions whose keys come before the page: quitting and opening the menu (F10).
inline constexpr std::array<const char*, 2> kBeforePageActions = {"app.quit", "app.open-menu"};

// Routes the key presses of `window` page first. Main thread, once per window.
void route_keys_page_first(GtkWindow* window);

}  // namespace lrk::gtk
