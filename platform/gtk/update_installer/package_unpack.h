#pragma once
// Unpacks an update package (a gzip-compressed tar archive) into a staging folder, reading it
// piece by piece from an open file.
#include <filesystem>

#include "core/error.h"

namespace lrk::update_installer {

// Drops the first component of every entry's path (the bundle folder's own name) and unpacks the
// rest below `staging`, which must be an existing, empty folder whose path holds no symbolic link.
// Permission bits recorded in the archive are applied; the top folder's bits go to `staging`.
// Refused, before anything of that entry is written: absolute paths, ".." components, entries
// below a symbolic link of the archive, links whose target lies outside the bundle, and entry
// kinds other than folders, files, symbolic and hard links. Nothing outside `staging` is written.
// The file is read from its current offset; it is not closed.
[[nodiscard]] Result<void> unpack_package(int package_fd, const std::filesystem::path& staging);

}  // namespace lrk::update_installer
