#pragma once
// "Start at Login": the application's stateful action `start-at-login`, whose state says whether
// the session starts larkfold hidden ("--background") at login.
#include <gio/gio.h>

#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk {

// The action: its state is read back from the autostart entry, now and whenever the entry
// changes; activating it asks the desktop's Background portal to turn starting at login on or
// off and, where no portal answers, writes or removes the entry itself. Main thread.
[[nodiscard]] GObjectPtr<GSimpleAction> make_start_at_login_action();

}  // namespace lrk::gtk
