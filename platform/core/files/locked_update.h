#pragma once
// Changing a small file that several larkfold processes of one user may change at the same
// time (two instances with one home): each change is made to the file as it is now, not as this
// process read it at start, so neither instance drops what the other saved.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"

namespace lrk::files {

// What became of a change under the folder's lock.
enum class UpdateOutcome {
  kWritten,  // the change is in the file
  kBusy,     // another holder has the lock: nothing was read, asked or written; try again later
};

// Under an exclusive lock on the file's folder (flock, shared by every caller of this function):
// reads `path` as read_small_file does (nullopt when missing or unreadable), asks `update` for
// the new text and writes it atomically. Never waits for the lock: while another open file
// description holds it (another instance, or any process of the user) the answer is kBusy at
// once, so a caller on a window's thread does not freeze. Without the lock for any other reason
// (the folder cannot be opened, the file system has no locks) the change is still made: the lock
// keeps cooperating writers apart, it is no permission.
[[nodiscard]] Result<UpdateOutcome> update_file_locked(
    const std::filesystem::path& path,
    const std::function<std::string(const std::optional<std::string>& current)>& update);

}  // namespace lrk::files
