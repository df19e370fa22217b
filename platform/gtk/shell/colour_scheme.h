#pragma once
// Light and dark, kept apart: pages are told the desktop's own preference (WebKit reads it from
// GTK's gtk-application-prefer-dark-theme and theme name), while the window's chrome follows
// the page's look through a theme stylesheet of its own.
#include "shell/window.h"

namespace lrk::gtk {

// From now on GTK's dark preference, which pages see as prefers-color-scheme, follows the
// desktop: the Settings portal's color-scheme where a portal answers, else GTK's own setting.
// Main thread; once is enough, later calls do nothing.
void follow_desktop_colour_scheme();

// The chrome's (title strip, menus, dialogs) light or dark look. Main thread.
void set_chrome_theme(shell::Theme theme);

}  // namespace lrk::gtk
