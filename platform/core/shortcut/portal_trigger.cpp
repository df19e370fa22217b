/*
 * Renders a parsed accelerator as a portal trigger, with modifiers always in the order CTRL, ALT,
 * SHIFT, LOGO before the key.
 */
#include "core/shortcut/portal_trigger.h"

namespace lrk::shortcut {

std::string portal_trigger(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.control) out += "CTRL+";
  if (accelerator.alt) out += "ALT+";
  if (accelerator.shift) out += "SHIFT+";
  if (accelerator.super) out += "LOGO+";
  return out + accelerator.key;
}

}  // namespace lrk::shortcut
