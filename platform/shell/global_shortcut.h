#pragma once
// The global-shortcut service: system-wide key combinations.
#include <functional>
#include <string_view>

#include "core/error.h"

namespace lrk::shell {

enum class KeyState { kPressed, kReleased };

// Registers an accelerator such as "CmdOrCtrl+Shift+Space" (CmdOrCtrl is Ctrl here). The
// handler runs on the main thread for each press and each release.
Result<void> register_shortcut(std::string_view accelerator, std::function<void(KeyState)> handler);

}  // namespace lrk::shell
