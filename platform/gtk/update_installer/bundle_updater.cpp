#include "gtk/update_installer/bundle_updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

#include "core/bundle/rollback.h"
#include "core/updates/check.h"
#include "core/updates/minisign.h"
#include "core/updates/signed_package.h"
#include "gtk/update_installer/http_client.h"
#include "gtk/update_installer/install_helper.h"
#include "gtk/update_installer/package_file.h"
#include "gtk/update_installer/package_unpack.h"
#include "gtk/update_installer/privileged_move.h"

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;
namespace minisign = updates::minisign;

// Everything about the signature that does not need the package, and the version it names,
// which must be the offered one.
Result<minisign::PackageVerifier> start_signature_check(std::string_view pubkey_base64,
                                                        const updates::UpdateRecord& update) {
  auto signature_text = minisign::decode_base64(update.signature);
  if (!signature_text) return fail("invalid signature: " + signature_text.error().text);
  auto signed_package = updates::start_package_check(pubkey_base64, *signature_text);
  if (!signed_package) return std::unexpected(signed_package.error());
  if (auto offered = updates::check_offered_version(signed_package->version, update.version);
      !offered)
    return std::unexpected(offered.error());
  return std::move(signed_package->verifier);
}

// Whether the bundle's folder is closed to this user, so that only the install helper, with an
// administrator's approval, can replace the bundle.
bool needs_administrator(const fs::path& bundle) {
  std::error_code ec;
  const fs::path parent = fs::canonical(bundle.parent_path(), ec);
  if (ec) return false;  // replace_bundle reports it
  return access(parent.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

struct FdCloser {
  explicit FdCloser(int descriptor) : fd(descriptor) {}
  int fd;
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { close(fd); }
};

// A private folder in the temporary directory, removed with what it holds. It is locked while it
// exists, so that another run's removal of stale folders leaves it alone.
class UserFolder {
 public:
  static Result<UserFolder> create() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return fail("cannot find the temporary folder: " + ec.message());
    std::string name = (temp / "larkfold-update-XXXXXX").string();
    if (!mkdtemp(name.data()))
      return fail("cannot create a staging folder: " + std::string(std::strerror(errno)));
    UserFolder folder{fs::path(name),
                      open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.lock_ < 0 || flock(folder.lock_, LOCK_EX | LOCK_NB) != 0)
      return fail("cannot lock the staging folder: " + std::string(std::strerror(errno)));
    return folder;
  }
  UserFolder(UserFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}
  UserFolder& operator=(UserFolder&&) = delete;
  ~UserFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (lock_ >= 0) close(lock_);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  UserFolder(fs::path path, int lock) : path_(std::move(path)), lock_(lock) {}
  fs::path path_;
  int lock_;
};

}  // namespace

Result<BundleUpdater> BundleUpdater::prepare(updates::UpdaterSettings settings,
                                             std::string current_version,
                                             const fs::path& executable, UpdateLimits limits,
                                             std::stop_token stop) {
  if (settings.endpoints.empty()) return fail("no update endpoint is configured");
  auto bundle = bundle::installed_bundle_of(executable);
  if (!bundle) return std::unexpected(bundle.error());
  bundle::remove_stale_update_folders(*bundle);
  updates::Target target{.current_version = std::move(current_version)};
  return BundleUpdater(std::move(settings), std::move(target), std::move(*bundle),
                       executable.parent_path(), limits, std::move(stop));
}

std::string BundleUpdater::user_agent() const {
  return "larkfold-updater/" + target_.current_version;
}

Result<std::optional<updates::UpdateRecord>> BundleUpdater::check() const {
  auto fetch = [this](const std::string& url) -> Result<updates::HttpResponse> {
    auto reply = http_get_text({.url = url,
                                .accept = "application/json",
                                .user_agent = user_agent(),
                                .schemes = Schemes::kHttpsOnly,
                                .timeout = limits_.timeout,
                                .max_body_bytes = limits_.max_manifest_bytes,
                                .deadline = limits_.manifest_deadline,
                                .floor_bytes_per_second = 0,
                                .stop = stop_});
    if (!reply) return std::unexpected(reply.error());
    return updates::HttpResponse{reply->status.status, std::move(reply->body)};
  };
  auto update = updates::check_endpoints(settings_.endpoints, target_, fetch);
  if (update && *update && bundle::is_refused_version(bundle_, (*update)->version)) {
    std::fprintf(stderr, "[updater] %s is not offered: it did not start after an earlier update\n",
                 (*update)->version.c_str());
    return std::optional<updates::UpdateRecord>{};
  }
  return update;
}

Result<void> BundleUpdater::download_verified(
    const updates::UpdateRecord& update, Result<updates::minisign::PackageVerifier>& verifier,
    const ChunkCallback& on_chunk, const std::function<void()>& on_finished,
    const std::function<Result<void>(std::span<const std::uint8_t>)>& write) const {
  auto sink = [&](std::span<const std::uint8_t> piece) -> Result<void> {
    if (auto written = write(piece); !written) return written;
    if (verifier) verifier->update(piece);
    return {};
  };
  if (auto downloaded = download(update, on_chunk, sink); !downloaded) return downloaded;
  if (on_finished) on_finished();
  if (!verifier) return std::unexpected(verifier.error());
  return verifier->finish();
}

Result<void> BundleUpdater::download(
    const updates::UpdateRecord& update, const ChunkCallback& on_chunk,
    const std::function<Result<void>(std::span<const std::uint8_t>)>& sink) const {
  auto on_status = [](const HttpStatus& status) -> Result<void> {
    if (status.is_success()) return {};
    return fail("Download request failed with status: " + std::to_string(status.status) + " " +
                (status.reason.empty() ? "<unknown status code>" : status.reason));
  };
  std::optional<std::uint64_t> announced;
  auto on_body = [&](std::span<const std::uint8_t> piece) -> Result<void> {
    if (auto taken = sink(piece); !taken) return taken;
    if (on_chunk) on_chunk(piece.size(), announced);
    return {};
  };
  auto status = http_get(
      {.url = update.download_url,
       .accept = "application/octet-stream",
       .user_agent = user_agent(),
       .schemes = Schemes::kHttpOrHttps,
       .timeout = limits_.timeout,
       .max_body_bytes = limits_.max_package_bytes,
       .deadline = limits_.package_deadline,
       .floor_bytes_per_second = limits_.package_floor_bytes_per_second,
       .stop = stop_},
      [&](const HttpStatus& s) {
        announced = s.content_length;
        return on_status(s);
      },
      on_body);
  if (!status) return std::unexpected(status.error());
  if (stop_.stop_requested()) return fail("stopped because larkfold is quitting");
  return {};
}

Result<void> BundleUpdater::download_and_install(const updates::UpdateRecord& update,
                                                 const ChunkCallback& on_chunk,
                                                 const std::function<void()>& on_finished,
                                                 const bundle::SwapOptions& swap) const {
  // 1. The signature, as far as it can be checked without the package. A failure is reported
  //    once the download has ended, as for a package that does not verify.
  auto verifier = start_signature_check(settings_.pubkey, update);
  if (needs_administrator(bundle_))
    return install_as_administrator(update, std::move(verifier), on_chunk, on_finished);

  auto fill = [&](const bundle::Staging& staging) -> Result<void> {
    // 2. The package streams into a file without a name, hashed as it arrives.
    auto file = PackageFile::create(staging.folder);
    if (!file) return std::unexpected(file.error());
    // 3. Nothing is unpacked before the whole file has verified.
    auto append = [&](std::span<const std::uint8_t> piece) { return file->append(piece); };
    if (auto verified = download_verified(update, verifier, on_chunk, on_finished, append);
        !verified) {
      return verified;
    }

    // 4. The same open file, read from its start, becomes the new bundle.
    if (auto rewound = file->rewind(); !rewound) return rewound;
    return unpack_package(file->fd(), staging.bundle);
  };
  // A folder that turned unwritable after the check above is not swapped with the user's files.
  auto refuse = [](const fs::path&, const fs::path&, const fs::path&) -> Result<void> {
    return fail("cannot move the new app into place: permission denied");
  };
  bundle::SwapOptions options = swap;
  options.keep_old = [&](const fs::path& old_bundle) {
    return bundle::keep_previous_bundle(bundle_, old_bundle,
                                        {target_.current_version, update.version});
  };
  return bundle::replace_bundle(bundle_, fill, refuse, options);
}

Result<void> BundleUpdater::install_as_administrator(
    const updates::UpdateRecord& update, Result<updates::minisign::PackageVerifier> verifier,
    const ChunkCallback& on_chunk, const std::function<void()>& on_finished) const {
  if (auto marked = bundle::check_is_bundle(bundle_); !marked) return marked;
  // 1. The package and its signature as files of the user's own, in a private folder: the
  //    helper that runs as root reads them, copies the package and checks that copy itself.
  auto folder = UserFolder::create();
  if (!folder) return std::unexpected(folder.error());
  const fs::path package = folder->path() / "package.tar.gz";
  const fs::path signature = folder->path() / "package.tar.gz.minisig";
  const int fd = open(package.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
  if (fd < 0) return fail("cannot create the package file: " + std::string(std::strerror(errno)));
  FdCloser closer{fd};
  auto append = [&](std::span<const std::uint8_t> piece) -> Result<void> {
    std::size_t done = 0;
    while (done < piece.size()) {
      const ssize_t n = write(fd, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("cannot write the package file: " + std::string(std::strerror(errno)));
      done += static_cast<std::size_t>(n);
    }
    return {};
  };
  // 2. Nobody is asked for an administrator's approval for a package that does not verify.
  if (auto verified = download_verified(update, verifier, on_chunk, on_finished, append);
      !verified) {
    return verified;
  }
  auto signature_text = minisign::decode_base64(update.signature);
  if (!signature_text) return fail("invalid signature: " + signature_text.error().text);
  {
    std::ofstream out(signature, std::ios::binary | std::ios::trunc);
    out << *signature_text;
    if (!out.flush()) return fail("cannot write the signature file");
  }
  // 3. pkexec runs the installed bundle's own helper with the two paths.
  return run_privileged_helper(install_helper_command(executable_folder_, package, signature));
}

}  // namespace lrk::update_installer
