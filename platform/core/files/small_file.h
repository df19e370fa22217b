#pragma once
// Reading larkfold's own small state files (window state, zoom level, permission answers) as
// outside input: anything may stand under their names — a link, a FIFO that never answers, a
// device, a huge file — and none of it may hang or swamp the program.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"

namespace lrk::files {

// State files are a few kilobytes; anything over this is not one of them.
inline constexpr std::size_t kMaxSmallFileSize = 1024 * 1024;

// The whole text of `path`: nullopt when there is no such file. Fails, without waiting and
// without reading past `max_size` bytes, for a symbolic link (not followed), anything that is
// not a regular file, a file over `max_size` bytes, or a read error; the error text is the
// reason alone ("a symbolic link", "not a regular file", ...), for the caller to name the file.
[[nodiscard]] Result<std::optional<std::string>> read_small_file(
    const std::filesystem::path& path, std::size_t max_size = kMaxSmallFileSize);

}  // namespace lrk::files
