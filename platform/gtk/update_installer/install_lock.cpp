#include "gtk/update_installer/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int error) {
  return std::strerror(error);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

fs::path install_lock_of(const fs::path& bundle) {
  return bundle.parent_path() / ("." + bundle.filename().string() + ".install-lock");
}

Result<InstallLock> InstallLock::take(const fs::path& bundle) {
  const fs::path path = install_lock_of(bundle);
  while (true) {
    // O_NONBLOCK: a FIFO put in the file's place neither blocks the open nor is used.
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
             S_IRUSR | S_IWUSR);
    if (fd < 0) return fail("cannot open the install lock: " + errno_text(errno));
    InstallLock lock(path, fd);
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid() ||
        held.st_nlink != 1) {
      lock.path_.clear();  // not ours: never removed
      return fail("the install lock " + path.string() + " is not a file of the install helper's");
    }
    int locked = 0;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      lock.path_.clear();
      return fail("cannot take the install lock: " + errno_text(errno));
    }
    // The run before may have removed the file while this one waited for it.
    struct stat named {};
    if (lstat(path.c_str(), &named) == 0 && same_file(named, held)) return lock;
    lock.path_.clear();
  }
}

InstallLock::InstallLock(InstallLock&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

InstallLock::~InstallLock() {
  // Removed while still held: a waiter that wakes up on it sees that and takes the new file.
  if (!path_.empty()) (void)unlink(path_.c_str());
  if (fd_ >= 0) close(fd_);
}

}  // namespace lrk::update_installer
