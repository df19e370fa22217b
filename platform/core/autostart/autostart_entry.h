#pragma once
// The desktop entry that the session's autostart reads at login ("Start at Login" without a
// desktop portal), and the reading of one back: whether it starts the program.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::autostart {

struct Entry {
  std::string name;
  std::string icon;
  // The command line, program first; each argument is quoted as the entry's Exec key needs.
  std::vector<std::string> command;
};

// The entry's text. Refuses an empty command and an argument with a control character, which
// no Exec line can carry.
[[nodiscard]] Result<std::string> entry_text(const Entry& entry);

// One argument as the Exec key writes it: quoted when it holds a reserved character, with the
// string escapes applied on top and "%" doubled.
[[nodiscard]] std::string exec_argument(std::string_view argument);

// Whether `text` is a desktop entry that the session starts at login: it has a [Desktop Entry]
// group that is neither Hidden nor switched off with X-GNOME-Autostart-enabled=false.
[[nodiscard]] bool starts_at_login(std::string_view text);

}  // namespace lrk::autostart
