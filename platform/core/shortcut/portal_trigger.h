#pragma once
// An accelerator in the trigger notation of the desktop's GlobalShortcuts portal, which follows
// the freedesktop shortcuts format: modifiers CTRL, ALT, SHIFT and LOGO, then the key's keysym
// name, joined by "+" (e.g. "CTRL+SHIFT+space").
#include <string>

#include "core/shortcut/accelerator.h"

namespace lrk::shortcut {

[[nodiscard]] std::string portal_trigger(const Accelerator& accelerator);

}  // namespace lrk::shortcut
