/*
 * Creates an unnamed read-write file in a folder, writes the package into it and seeks back so the
 * same descriptor can be read. O_TMPFILE is tried first; when it is refused with one of four
 * errors, a randomly named file is created exclusively and unlinked at once. `append` keeps
 * writing until every byte is out, and `rewind` returns to offset 0 for reading.
 */
#include "gtk/update_installer/package_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lrk::update_installer {
namespace {

std::string errno_text(int error) {
  return std::strerror(error);
}

}  // namespace

Result<PackageFile> PackageFile::create(const std::filesystem::path& folder) {
  // O_EXCL: the unnamed file can never be given a name later.
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return PackageFile(fd);
  // These four errors are taken to mean O_TMPFILE is not available in this folder; any other error
  // ends creation.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL)
    return fail("cannot create the package file: " + errno_text(errno));
  unsigned char random[8];
  randombytes_buf(random, sizeof random);
  // 8 random bytes become 16 hex digits plus the terminating NUL, so the name is "package-"
  // followed by 16 hex digits.
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  const std::filesystem::path path = folder / ("package-" + std::string(hex));
  fd = open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail("cannot create the package file: " + errno_text(errno));
  if (unlink(path.c_str()) != 0) {
    const int error = errno;
    // Without this close, a failed unlink would leave the named file's descriptor open.
    close(fd);
    return fail("cannot create the package file: " + errno_text(error));
  }
  return PackageFile(fd);
}

PackageFile::~PackageFile() {
  if (fd_ >= 0) close(fd_);
}

Result<void> PackageFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is reported as EIO, so the loop cannot spin forever.
    if (n <= 0) return fail("cannot write the package file: " + errno_text(n < 0 ? errno : EIO));
    // A short write moves the span past what was written and sends the rest again.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> PackageFile::rewind() {
  if (lseek(fd_, 0, SEEK_SET) != 0)
    return fail("cannot read the package file: " + errno_text(errno));
  return {};
}

}  // namespace lrk::update_installer
