#include "gtk/update_installer/install_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/updates/minisign.h"
#include "core/updates/semver.h"
#include "gtk/update_installer/bundle_swap.h"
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

// Opens a file the user names, as root: only a regular file is read (no link is followed, and a
// FIFO or device neither blocks nor is read), up to `max_bytes`.
Result<Fd> open_users_file(const fs::path& path, std::uintmax_t max_bytes, std::string_view what) {
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0)
    return fail("cannot open the " + std::string(what) + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail("the " + std::string(what) + " is not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    return fail("the " + std::string(what) + " is larger than the " + std::to_string(max_bytes) +
                " bytes allowed");
  // Back to blocking reads for a regular file.
  if (fcntl(fd.get(), F_SETFL, 0) != 0) return fail("cannot read the " + std::string(what));
  return fd;
}

Result<std::string> read_small(const Fd& fd) {
  std::string text;
  std::array<char, 1024> buffer{};
  while (true) {
    const ssize_t n = read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("cannot read the signature: ") + std::strerror(errno));
    if (n == 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    if (text.size() > kMaxSignatureBytes) return fail("the signature file is too large");
  }
}

// The key, the signature's trusted comment, and a signed version newer than this build's.
Result<minisign::PackageVerifier> start_check(const std::string& signature_text,
                                              const HelperIdentity& identity) {
  auto key_text = minisign::decode_base64(identity.pubkey_base64);
  if (!key_text) return fail("invalid public key: " + key_text.error().text);
  auto key = minisign::parse_public_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto signature = minisign::parse_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  auto verifier = minisign::PackageVerifier::start(*key, *signature);
  if (!verifier) return std::unexpected(verifier.error());
  if (auto trusted = minisign::verify_trusted_comment(*key, *signature); !trusted)
    return std::unexpected(trusted.error());
  auto named = minisign::version_in_trusted_comment(signature->trusted_comment);
  if (!named) return std::unexpected(named.error());
  if (!*named) return fail("the signature does not name the version it was made for");
  auto signed_version = updates::parse_version(**named);
  auto own = updates::parse_version(identity.version);
  if (!signed_version || !own) return fail("cannot compare versions");
  if (updates::compare(*signed_version, *own) != std::strong_ordering::greater)
    return fail("the package is signed as version " + **named + ", which is not newer than " +
                identity.version);
  return std::move(*verifier);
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
  auto bundle = installed_bundle_of(self);
  if (!bundle) return std::unexpected(bundle.error());

  // 2. What can be checked before copying: the signature file and the version it names.
  auto signature_fd = open_users_file(signature, kMaxSignatureBytes, "signature file");
  if (!signature_fd) return std::unexpected(signature_fd.error());
  auto signature_text = read_small(*signature_fd);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto verifier = start_check(*signature_text, identity);
  if (!verifier) return std::unexpected(verifier.error());
  auto source = open_users_file(package, LRK_MAX_PACKAGE_BYTES, "package");
  if (!source) return std::unexpected(source.error());

  auto fill = [&](const Staging& staging) -> Result<void> {
    // 3. A copy of the package in the root-owned staging folder, hashed as it is written: the
    //    bytes checked are the bytes unpacked, whatever happens to the user's file meanwhile.
    auto copy = PackageFile::create(staging.folder);
    if (!copy) return std::unexpected(copy.error());
    std::array<std::uint8_t, kCopyBytes> piece{};
    while (true) {
      const ssize_t n = read(source->get(), piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(std::string("cannot read the package: ") + std::strerror(errno));
      if (n == 0) break;
      const std::span<const std::uint8_t> bytes(piece.data(), static_cast<std::size_t>(n));
      if (auto written = copy->append(bytes); !written) return written;
      verifier->update(bytes);
    }
    if (auto verified = verifier->finish(); !verified) return verified;
    // 4. Unpacked from the verified copy, then root's.
    if (auto rewound = copy->rewind(); !rewound) return rewound;
    if (auto unpacked = unpack_package(copy->fd(), staging.bundle); !unpacked) return unpacked;
    return give_to_root(staging.bundle);
  };
  auto no_privilege = [](const fs::path&, const fs::path&, const fs::path&) -> Result<void> {
    return fail("cannot move the new app into place: permission denied");
  };
  return replace_bundle(*bundle, fill, no_privilege);
}

}  // namespace lrk::update_installer
