#include "gtk/update_installer/install_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "core/bundle/bundle_swap.h"
#include "core/updates/minisign.h"
#include "core/updates/signed_package.h"
#include "gtk/update_installer/install_lock.h"
#include "gtk/update_installer/package_file.h"
#include "gtk/update_installer/package_unpack.h"

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;
namespace minisign = updates::minisign;

constexpr std::uintmax_t kMaxSignatureBytes = 4096;
constexpr std::size_t kCopyBytes = 64 * 1024;

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// A file the user names, open for reading, and its size when its type was checked.
struct UsersFile {
  Fd fd;
  std::uintmax_t size;
};

// Opens a file the user names, as root, without any effect of opening it: the name alone is
// looked up first (O_PATH, no link followed), and only a regular file of at most `max_bytes` is
// then opened for reading, through that same lookup. A device node, a FIFO or a socket is never
// opened itself.
Result<UsersFile> open_users_file(const fs::path& path, std::uintmax_t max_bytes,
                                  std::string_view what) {
  const std::string name(what);
  const Fd found(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (found.get() < 0) return fail("cannot open the " + name + ": " + std::strerror(errno));
  struct stat checked {};
  if (fstat(found.get(), &checked) != 0 || !S_ISREG(checked.st_mode))
    return fail("the " + name + " is not a regular file");
  if (static_cast<std::uintmax_t>(checked.st_size) > max_bytes)
    return fail("the " + name + " is larger than the " + std::to_string(max_bytes) +
                " bytes allowed");
  // The same file, not its name again. A regular file: a blocking open only waits for the
  // owner's lease, if any, to end.
  const std::string reopen = "/proc/self/fd/" + std::to_string(found.get());
  Fd fd(open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return fail("cannot open the " + name + ": " + std::strerror(errno));
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0 || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino)
    return fail("the " + name + " changed while it was opened");
  return UsersFile{.fd = std::move(fd), .size = static_cast<std::uintmax_t>(checked.st_size)};
}

using Take = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Reads exactly the size that was checked, piece by piece, and nothing past it: a file that ends
// before has shrunk, one that goes on has grown, and either fails.
Result<void> read_checked(const UsersFile& file, std::string_view what, const Take& take) {
  const std::string name(what);
  std::array<std::uint8_t, kCopyBytes> piece{};
  std::uintmax_t left = file.size;
  while (left > 0) {
    const ssize_t n = read(file.fd.get(), piece.data(), std::min<std::uintmax_t>(left, kCopyBytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read the " + name + ": " + std::strerror(errno));
    if (n == 0) return fail("the " + name + " shrank while it was read");
    if (auto taken = take(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(n)));
        !taken)
      return taken;
    left -= static_cast<std::uintmax_t>(n);
  }
  std::uint8_t more = 0;
  ssize_t n = 0;
  while ((n = read(file.fd.get(), &more, 1)) < 0 && errno == EINTR) {
  }
  if (n < 0) return fail("cannot read the " + name + ": " + std::strerror(errno));
  if (n > 0) return fail("the " + name + " grew while it was read");
  return {};
}

Result<std::string> read_signature(const UsersFile& file) {
  std::string text;
  auto append = [&](std::span<const std::uint8_t> bytes) -> Result<void> {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  };
  if (auto read = read_checked(file, "signature file", append); !read)
    return std::unexpected(read.error());
  return text;
}

// The helper that runs is still the installed bundle's: no other run replaced the bundle while
// this one waited for the lock. Its version is then the installed one, and the version check
// below refuses anything not newer than what is installed.
Result<void> check_still_installed(const fs::path& helper_executable, const fs::path& bundle) {
  struct stat running {};
  struct stat installed {};
  if (stat(helper_executable.c_str(), &running) != 0 ||
      lstat((bundle / kInstallHelperName).c_str(), &installed) != 0 ||
      running.st_dev != installed.st_dev || running.st_ino != installed.st_ino)
    return fail("the installed app was replaced while this install waited; nothing was installed");
  return {};
}

// Refuses a package that would take space only root may use: the copy never eats into the
// blocks that the file system keeps for root.
Result<void> check_free_space(int fd, std::uintmax_t size) {
  struct statvfs fs_info {};
  if (fstatvfs(fd, &fs_info) != 0)
    return fail(std::string("cannot read the free space beside the app: ") + std::strerror(errno));
  const auto available = static_cast<std::uintmax_t>(fs_info.f_bavail) * fs_info.f_frsize;
  if (size > available)
    return fail("the package (" + std::to_string(size) + " bytes) does not fit in the " +
                std::to_string(available) + " bytes free beside the app");
  return {};
}

// The key, the signature's trusted comment, and a signed version newer than this build's.
Result<minisign::PackageVerifier> start_check(const std::string& signature_text,
                                              const HelperIdentity& identity) {
  auto signed_package = updates::start_package_check(identity.pubkey_base64, signature_text);
  if (!signed_package) return std::unexpected(signed_package.error());
  if (auto newer = updates::check_newer_version(signed_package->version, identity.version); !newer)
    return std::unexpected(newer.error());
  return std::move(signed_package->verifier);
}

}  // namespace

Result<void> give_to_root(const fs::path& root) {
  auto fix = [](const fs::path& path) -> Result<void> {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
      return fail("cannot read " + path.string() + ": " + std::strerror(errno));
    if (lchown(path.c_str(), 0, 0) != 0)
      return fail("cannot give " + path.string() + " to root: " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return {};
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return fail(path.string() + " is not a file or folder");
    // No group or other write, no set-id bits (chown clears them on files, not on folders).
    if (chmod(path.c_str(), st.st_mode & 01755) != 0)
      return fail("cannot set the permissions of " + path.string() + ": " + std::strerror(errno));
    return {};
  };
  if (auto done = fix(root); !done) return done;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto done = fix(it->path()); !done) return done;
  }
  if (ec) return fail("cannot walk the new bundle: " + ec.message());
  return {};
}

std::vector<std::string> install_helper_command(const fs::path& executable_folder,
                                                const fs::path& package,
                                                const fs::path& signature) {
  return {(executable_folder / kInstallHelperName).string(), package.string(), signature.string()};
}

Result<void> install_with_helper(const fs::path& helper_executable, const fs::path& package,
                                 const fs::path& signature, const HelperIdentity& identity) {
  // 1. The bundle is the one this helper belongs to, never a path from the caller.
  std::error_code ec;
  const fs::path self = fs::canonical(helper_executable, ec);
  if (ec) return fail("cannot find the install helper's own path: " + ec.message());
  auto bundle = bundle::installed_bundle_of(self);
  if (!bundle) return std::unexpected(bundle.error());

  // 2. One run at a time, from here to the end; a run that waited installs only if no other run
  //    replaced the bundle meanwhile. What a run that was killed left beside the bundle goes.
  auto lock = InstallLock::take(*bundle);
  if (!lock) return std::unexpected(lock.error());
  if (auto current = check_still_installed(helper_executable, *bundle); !current) return current;
  bundle::remove_stale_update_folders(*bundle, bundle::StaleFolders::kBesideBundle);

  // 3. What can be checked before copying: the signature file and the version it names.
  auto signature_file = open_users_file(signature, kMaxSignatureBytes, "signature file");
  if (!signature_file) return std::unexpected(signature_file.error());
  auto signature_text = read_signature(*signature_file);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto verifier = start_check(*signature_text, identity);
  if (!verifier) return std::unexpected(verifier.error());
  auto source = open_users_file(package, LRK_MAX_PACKAGE_BYTES, "package");
  if (!source) return std::unexpected(source.error());

  auto fill = [&](const bundle::Staging& staging) -> Result<void> {
    // 4. A copy of the package in the root-owned staging folder, exactly the size checked, hashed
    //    as it is written: the bytes checked are the bytes unpacked, whatever happens to the
    //    user's file meanwhile.
    auto copy = PackageFile::create(staging.folder);
    if (!copy) return std::unexpected(copy.error());
    if (auto fits = check_free_space(copy->fd(), source->size); !fits) return fits;
    auto take = [&](std::span<const std::uint8_t> bytes) -> Result<void> {
      if (auto written = copy->append(bytes); !written) return written;
      verifier->update(bytes);
      return {};
    };
    if (auto copied = read_checked(*source, "package", take); !copied) return copied;
    if (auto verified = verifier->finish(); !verified) return verified;
    // 5. Unpacked from the verified copy, then root's.
    if (auto rewound = copy->rewind(); !rewound) return rewound;
    if (auto unpacked = unpack_package(copy->fd(), staging.bundle); !unpacked) return unpacked;
    return give_to_root(staging.bundle);
  };
  auto no_privilege = [](const fs::path&, const fs::path&, const fs::path&) -> Result<void> {
    return fail("cannot move the new app into place: permission denied");
  };
  return bundle::replace_bundle(*bundle, fill, no_privilege);
}

}  // namespace lrk::update_installer
