#pragma once
// The downloaded package on disk: a file without a name in the update's own folder, written as
// the bytes arrive and read back through the same descriptor. Having no name, it cannot be opened,
// replaced or swapped by anyone else between the signature check and the unpacking, and it
// vanishes with the descriptor, also when the process is killed.
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/error.h"

namespace lrk::update_installer {

class PackageFile {
 public:
  // Creates the file in `folder` (O_TMPFILE; where the file system has none, a new file created
  // exclusively, without following links, and unlinked at once).
  [[nodiscard]] static Result<PackageFile> create(const std::filesystem::path& folder);

  PackageFile(PackageFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PackageFile& operator=(PackageFile&&) = delete;
  PackageFile(const PackageFile&) = delete;
  ~PackageFile();

  [[nodiscard]] Result<void> append(std::span<const std::uint8_t> bytes);
  // Back to the first byte, for reading.
  [[nodiscard]] Result<void> rewind();
  [[nodiscard]] int fd() const { return fd_; }

 private:
  explicit PackageFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace lrk::update_installer
