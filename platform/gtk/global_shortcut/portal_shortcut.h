#pragma once
// The global-shortcut service in Wayland sessions, where no client may grab keys: the desktop's
// GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts on the session bus) binds the
// combination, after asking the user if the desktop wants to, and reports its activations.
#include <functional>
#include <string_view>

#include "core/error.h"
#include "core/shortcut/accelerator.h"
#include "gtk/shell/backend.h"
#include "shell/global_shortcut.h"

namespace lrk::gtk {

// Asks the portal to bind `accelerator` (as the caller wrote it: `text`) under `description`,
// the words the desktop shows the user. Main thread only. Fails at once when nothing on the
// session bus can be the portal. The binding completes later, once the desktop (or its user)
// agrees; when the portal turns out to offer no global shortcuts or refuses the binding,
// "[global-shortcut] failed to register TEXT: REASON" is written then, and nothing else changes.
// The handler runs on the main thread: Pressed for each activation, Released when it ends.
Result<void> register_portal_shortcut(std::string_view text,
                                      const shortcut::Accelerator& accelerator,
                                      std::string_view description,
                                      std::function<void(shell::KeyState)> handler);

}  // namespace lrk::gtk
