#pragma once
// Where the running program's executable lies.
#include <filesystem>

#include "core/error.h"

namespace lrk::files {

// The running executable's path, as the kernel reports it (/proc/self/exe).
[[nodiscard]] Result<std::filesystem::path> executable_path();

}  // namespace lrk::files
