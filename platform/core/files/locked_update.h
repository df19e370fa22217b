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

// Under an exclusive lock on the file's folder (flock, shared by every caller of this function):
// reads `path` as read_small_file does (nullopt when missing or unreadable), asks `update` for
// the new text and writes it atomically. Returns the text written. Every holder keeps the lock
// for one read and one write of a small file only, so waiting for it is short.
[[nodiscard]] Result<std::string> update_file_locked(
    const std::filesystem::path& path,
    const std::function<std::string(const std::optional<std::string>& current)>& update);

}  // namespace lrk::files
