#include "core/files/locked_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files/atomic_write.h"
#include "core/files/small_file.h"

namespace lrk::files {

namespace {

// An flock on a folder, released when the object goes. Without the lock (the folder cannot be
// opened or locked) the change is still made: the lock keeps cooperating writers apart, it is no
// permission.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

Result<std::string> update_file_locked(
    const std::filesystem::path& path,
    const std::function<std::string(const std::optional<std::string>& current)>& update) {
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(folder.string() + ": " + ec.message());
  const FolderLock lock(folder);
  auto current = read_small_file(path);
  std::string text = update(current ? *current : std::nullopt);
  if (auto written = write_file_atomically(path, text); !written) {
    return std::unexpected(written.error());
  }
  return text;
}

}  // namespace lrk::files
