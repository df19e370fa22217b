#pragma once
// One privileged install at a time for a bundle: an exclusive lock on a file beside it, made by
// and readable only for the install helper's user (root), held for the helper's whole run. A lock
// on the bundle's folder would not do: anyone who may read the folder could take that lock and
// hold it for as long as they like. The file is removed when the run ends, so nothing stays
// beside the bundle; a run that was waiting and then finds itself holding the removed file takes
// the lock again on the file now in its place.
#include <filesystem>

#include "core/error.h"

namespace lrk::update_installer {

class InstallLock {
 public:
  // Waits until no other run holds the lock. Fails when the lock file cannot be made, or when
  // what is in its place is not a regular file of this user's with a single name.
  [[nodiscard]] static Result<InstallLock> take(const std::filesystem::path& bundle);

  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&&) = delete;
  InstallLock(const InstallLock&) = delete;
  ~InstallLock();

 private:
  InstallLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_;
};

// The lock file of `bundle`: ".NAME.install-lock" beside it.
[[nodiscard]] std::filesystem::path install_lock_of(const std::filesystem::path& bundle);

}  // namespace lrk::update_installer
