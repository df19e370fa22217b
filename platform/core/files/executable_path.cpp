/*
 * Reads the /proc/self/exe link; when it cannot be read, the failure carries the file system's
 * error text.
 */
#include "core/files/executable_path.h"

#include <system_error>

namespace lrk::files {

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running executable: " + ec.message());
  return path;
}

}  // namespace lrk::files
