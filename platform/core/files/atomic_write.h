#pragma once
// Replacing a small file so that a crash or a full disk never leaves it half written.
#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace lrk::files {

// Writes `content` to a temporary file beside `path`, flushes it to the disk and renames it over
// `path`, creating missing parent folders first. On failure the previous file is left whole and
// the temporary file is removed.
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view content);

}  // namespace lrk::files
