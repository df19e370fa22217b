#pragma once
// Accelerator texts such as "CmdOrCtrl+Shift+Space", read into the X key grab they stand for.
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::shortcut {

struct Accelerator {
  bool control;
  bool shift;
  bool alt;
  bool super;
  // The X keysym name of the key, e.g. "space", "a", "F5", "Page_Up".
  std::string key;
};

// Reads modifiers and one key joined by "+", ignoring ASCII case: CmdOrCtrl, CommandOrControl,
// Ctrl and Control mean Control on this desktop; Shift; Alt and Option; Super, Cmd, Command and
// Meta mean Super. Keys: letters, digits, F1-F24, named keys (Space, Enter, Tab, Escape, arrows,
// Home, PageUp, ...) and single punctuation characters; "Plus" names "+".
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

// The accelerator in keybinder's notation, e.g. "<Control><Shift>space".
[[nodiscard]] std::string keybinder_notation(const Accelerator& accelerator);

}  // namespace lrk::shortcut
