#pragma once
// larkfold's small remembered-choice files in its per-user configuration folder. They are read
// as outside input (a link, a FIFO or a huge file under their name is ignored, with one line)
// and changed under a lock that every larkfold instance of the user shares.
#include <optional>
#include <string>
#include <string_view>

#include "gtk/browser/locked_saves.h"

namespace lrk::gtk::browser {

// The text of `name` in the configuration folder; nullopt when there is none, or when what is
// there is no small regular file ("[browser] ignored ..." says why).
[[nodiscard]] std::optional<std::string> read_config_file(std::string_view name);

// Replaces `name` atomically with what `update` makes of its current text (as read_config_file
// reads it), under the lock, so that a change another instance saved meanwhile is not lost.
// While another process holds the lock the change waits and is made once it lets go
// (save_locked): `update` runs later then, and must own what it uses. Logs "[browser] ..." and
// carries on when the save fails.
void update_config_file(std::string_view name, FileUpdate update);

// Replaces `name` with `text` whole, under the same lock. For a file that holds more than one
// change, update_config_file keeps what other instances saved.
void write_config_file(std::string_view name, std::string_view text);

}  // namespace lrk::gtk::browser
