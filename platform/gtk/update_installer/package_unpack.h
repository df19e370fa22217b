#pragma once
// Unpacks an update package (a gzip-compressed tar archive) from memory into a staging folder.
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/error.h"

namespace lrk::update_installer {

// Drops the first component of every entry's path (the bundle folder's own name) and unpacks the
// rest below `staging`, which must be an existing, empty folder whose path holds no symbolic link.
// Permission bits recorded in the archive are applied; the top folder's bits go to `staging`.
// Refused, before anything of that entry is written: absolute paths, ".." components, entries
// below a symbolic link of the archive, links whose target lies outside the bundle, and entry
// kinds other than folders, files, symbolic and hard links. Nothing outside `staging` is written.
[[nodiscard]] Result<void> unpack_package(std::span<const std::uint8_t> package,
                                          const std::filesystem::path& staging);

}  // namespace lrk::update_installer
