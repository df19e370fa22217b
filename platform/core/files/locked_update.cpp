/*
 * Serialises a read, change and write of a small file across processes with a non-blocking flock
 * on the file's folder. Under the lock the file is read with read_small_file, the caller's
 * function supplies the new text, and write_file_atomically replaces the file. The lock is held by
 * a scoped object, so it is released on every return.
 */
#include "core/files/locked_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/files/atomic_write.h"
#include "core/files/small_file.h"

namespace lrk::files {

namespace {

// A try for the flock on a folder, released when the object goes.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    int result = 0;
    do {
      result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Only EWOULDBLOCK counts as busy; an unopened folder or any other flock failure leaves busy_
    // false, so the update goes ahead unlocked.
    busy_ = result != 0 && errno == EWOULDBLOCK;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether another holder has the lock.
  [[nodiscard]] bool busy() const { return busy_; }

 private:
  int fd_;
  bool busy_ = false;
};

}  // namespace

Result<UpdateOutcome> update_file_locked(
    const std::filesystem::path& path,
    const std::function<std::string(const std::optional<std::string>& current)>& update) {
  // The lock is taken on the folder, not the file, because the atomic rename puts a new inode
  // under the name; a lock on the old file would not cover the new one.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(folder.string() + ": " + ec.message());
  const FolderLock lock(folder);
  if (lock.busy()) return UpdateOutcome::kBusy;
  auto current = read_small_file(path);
  // A read failure (a link, a non-regular file, an oversized file) reaches `update` as nullopt,
  // the same as a missing file.
  const std::string text = update(current ? *current : std::nullopt);
  if (auto written = write_file_atomically(path, text); !written) {
    return std::unexpected(written.error());
  }
  return UpdateOutcome::kWritten;
}

}  // namespace lrk::files
