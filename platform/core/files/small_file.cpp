#include "core/files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lrk::files {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::optional<std::string>> read_small_file(const std::filesystem::path& path,
                                                   std::size_t max_size) {
  // O_NONBLOCK: opening a FIFO does not wait for a writer. O_NOFOLLOW: a link is refused, not
  // followed (to /dev/zero, or to a file of someone else's choosing).
  const Descriptor file(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return fail("a symbolic link");
    return fail(std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  const auto too_large = [&] { return fail("larger than " + std::to_string(max_size) + " bytes"); };
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_size) return too_large();
  // Read one byte past the limit, so that a file that grew since fstat is noticed.
  std::string text(max_size + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + length, text.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > max_size) return too_large();
  text.resize(length);
  return std::optional<std::string>(std::move(text));
}

}  // namespace lrk::files
