#pragma once
// The global-shortcut service: system-wide key combinations.
#include <functional>
#include <string_view>

#include "core/error.h"

namespace lrk::shell {

enum class KeyState { kPressed, kReleased };

// Registers an accelerator such as "CmdOrCtrl+Shift+Space" (CmdOrCtrl is Ctrl here). The
// handler runs on the main thread for each press and each release. `description` says what the
// combination does, in the words a desktop shows where it asks the user to allow it (the
// shortcut portal of Wayland sessions, which may also let the user choose other keys). There a
// binding completes after this returns; a later refusal is reported on standard error in the
// "[global-shortcut] failed to register" line's words.
Result<void> register_shortcut(std::string_view accelerator, std::string_view description,
                               std::function<void(KeyState)> handler);

}  // namespace lrk::shell
