#include "core/bundle/bundle_swap.h"

#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace lrk::bundle {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUpdateInfix = ".update-";
constexpr std::string_view kBackupInfix = ".backup-";
constexpr std::string_view kTempPrefix = "larkfold-update-";
constexpr const char* kStagedName = "bundle";
constexpr const char* kPreviousName = "previous";  // the old bundle, moved aside (two renames)
constexpr std::uintmax_t kMaxMarkerBytes = 4096;

std::string errno_text(int error) {
  return std::strerror(error);
}

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM;
}

std::string random_suffix() {
  unsigned char bytes[6];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

void remove_quietly(const fs::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

// An exclusive lock on a folder, held while an install works in it; stale-folder cleanup skips
// folders whose lock is held. The lock ends with the descriptor, also when the process is killed.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  // Blocks only with `wait`; fails when the folder cannot be opened or is locked by another.
  static std::expected<FolderLock, int> take(const fs::path& folder, bool wait) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      const int error = errno;
      close(fd);
      return std::unexpected(error);
    }
    FolderLock lock;
    lock.fd_ = fd;
    return lock;
  }

 private:
  int fd_ = -1;
};

// The update's own folder, removed with everything in it when the install ends.
class UpdateFolder {
 public:
  static std::expected<UpdateFolder, int> create(const fs::path& parent,
                                                 const std::string& prefix) {
    std::string name = (parent / (prefix + "XXXXXX")).string();
    if (!mkdtemp(name.data())) return std::unexpected(errno);
    auto lock = FolderLock::take(name, true);
    if (!lock) {
      remove_quietly(name);
      return std::unexpected(lock.error());
    }
    return UpdateFolder(fs::path(name), std::move(*lock));
  }
  UpdateFolder(UpdateFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  UpdateFolder& operator=(UpdateFolder&&) = delete;
  ~UpdateFolder() { remove(); }
  void remove() {
    remove_quietly(path_);
    path_.clear();
  }
  const fs::path& path() const { return path_; }

 private:
  UpdateFolder(fs::path path, FolderLock lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  fs::path path_;
  FolderLock lock_;
};

void report(const SwapOptions& options, SwapStep step) {
  if (options.on_step) options.on_step(step);
}

bool is_regular_file_no_follow(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists_no_follow(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// A new bundle carries the marker so that the next update finds it; one without keeps the
// installed bundle's.
Result<void> carry_marker(const fs::path& installed, const fs::path& staged) {
  const fs::path marker = staged / kBundleMarker;
  if (is_regular_file_no_follow(marker)) return {};
  if (exists_no_follow(marker))
    return fail("the package's " + std::string(kBundleMarker) + " is not a file");
  std::error_code ec;
  const fs::path source = installed / kBundleMarker;
  if (fs::file_size(source, ec) > kMaxMarkerBytes || ec)
    return fail("cannot read the installed bundle's " + std::string(kBundleMarker));
  std::ifstream in(source, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot write the new bundle's marker: " + errno_text(errno));
  const bool written =
      write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  if (!written || !in) return fail("cannot write the new bundle's marker");
  return {};
}

enum class Swapped { kDone, kNeedsPrivilege };

// Swaps `staged` in for `bundle`; the old bundle ends up inside `folder`.
Result<Swapped> swap(const fs::path& bundle, const fs::path& staged, const fs::path& folder,
                     const SwapOptions& options) {
  if (options.method == SwapMethod::kExchange) {
    if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0) {
      report(options, SwapStep::kSwapped);
      return Swapped::kDone;
    }
    const int error = errno;
    if (is_permission_error(error)) return Swapped::kNeedsPrivilege;
    // Only file systems without the exchange fall back to two renames.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
      return fail("cannot move the new app into place: " + errno_text(error));
  }
  const fs::path aside = folder / kPreviousName;
  if (rename(bundle.c_str(), aside.c_str()) != 0) {
    const int error = errno;
    if (is_permission_error(error)) return Swapped::kNeedsPrivilege;
    return fail("cannot move the installed app aside: " + errno_text(error));
  }
  report(options, SwapStep::kBundleMovedAside);
  if (rename(staged.c_str(), bundle.c_str()) != 0) {
    const std::string why = errno_text(errno);
    if (rename(aside.c_str(), bundle.c_str()) != 0) {
      // The update folder must outlive this process: it holds the only copy of the app.
      const fs::path kept =
          bundle.parent_path() / ("." + bundle.filename().string() + ".kept-" + random_suffix());
      std::error_code ec;
      fs::rename(aside, kept, ec);
      return fail("cannot move the new app into place: " + why + "; the previous app was kept at " +
                  (ec ? aside : kept).string());
    }
    return fail("cannot move the new app into place: " + why + "; the installed app was put back");
  }
  report(options, SwapStep::kSwapped);
  return Swapped::kDone;
}

bool has_update_folder_name(const std::string& entry, const std::string& bundle_name) {
  const std::string update = "." + bundle_name + std::string(kUpdateInfix);
  return entry.starts_with(update) && entry.size() == update.size() + 6;
}

}  // namespace

Result<fs::path> installed_bundle_of(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty() || !executable.has_filename())
    return fail("the location of the installed app cannot be determined");
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    const fs::path bundle = folder.parent_path().parent_path();
    if (!bundle.empty() && bundle.has_filename()) return bundle;
  }
  return folder;
}

Result<void> check_is_bundle(const fs::path& bundle) {
  if (!is_regular_file_no_follow(bundle / kBundleMarker))
    return fail("larkfold is not installed as a bundle here; " + bundle.string() + " has no " +
                std::string(kBundleMarker) + " file, so it is left as it is");
  return {};
}

Result<void> replace_bundle(const fs::path& installed, const FillStaging& fill,
                            const PrivilegedSwap& privileged, const SwapOptions& options) {
  if (sodium_init() < 0) return fail("could not initialise libsodium");
  std::error_code ec;
  // Work on the real path, so that the staging folder's path holds no symbolic link.
  const fs::path parent = fs::canonical(installed.parent_path(), ec);
  if (ec) return fail("cannot find the installed app's folder: " + ec.message());
  const fs::path bundle = parent / installed.filename();
  struct stat st {};
  if (lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("larkfold is not installed as a bundle here; " + bundle.string() +
                " is not a folder");
  if (auto marked = check_is_bundle(bundle); !marked) return marked;
  const std::string name = bundle.filename().string();

  // 1. The update folder beside the bundle, or in the temporary directory when its folder is not
  //    writable.
  bool use_privileged = false;
  auto create_folder = [&]() -> std::expected<UpdateFolder, int> {
    auto beside = UpdateFolder::create(parent, "." + name + std::string(kUpdateInfix));
    if (beside || !is_permission_error(beside.error())) return beside;
    use_privileged = true;
    const fs::path temp = fs::canonical(fs::temp_directory_path(ec), ec);
    if (ec) return std::unexpected(ec.value());
    return UpdateFolder::create(temp, std::string(kTempPrefix));
  };
  auto folder = create_folder();
  if (!folder) return fail("cannot create a staging folder: " + errno_text(folder.error()));
  const Staging staging{.folder = folder->path(), .bundle = folder->path() / kStagedName};
  if (mkdir(staging.bundle.c_str(), 0700) != 0)
    return fail("cannot create a staging folder: " + errno_text(errno));
  report(options, SwapStep::kStagingCreated);

  // 2. The new bundle, complete, before the installed one is touched.
  if (auto filled = fill(staging); !filled) return filled;
  if (auto marked = carry_marker(bundle, staging.bundle); !marked) return marked;
  report(options, SwapStep::kStagingFilled);

  // 3. The swap.
  if (!use_privileged) {
    auto swapped = swap(bundle, staging.bundle, staging.folder, options);
    if (!swapped) return std::unexpected(swapped.error());
    use_privileged = *swapped == Swapped::kNeedsPrivilege;
  }
  if (use_privileged) {
    const fs::path backup = parent / ("." + name + std::string(kBackupInfix) + random_suffix());
    if (auto moved = privileged(bundle, staging.bundle, backup); !moved) return moved;
    report(options, SwapStep::kSwapped);
  }

  // 4. The old bundle is kept when asked; let the desktop notice the change; the update folder
  //    goes with what is left in it.
  if (options.keep_old && !use_privileged) {
    const fs::path aside = staging.folder / kPreviousName;
    const fs::path old = exists_no_follow(aside) ? aside : staging.bundle;
    if (auto kept = options.keep_old(old); !kept)
      std::fprintf(stderr, "[updater] %s\n", kept.error().text.c_str());
  }
  // The bundle's times set to now, as touch does: nothing is run, nothing looked up on PATH.
  (void)utimensat(AT_FDCWD, bundle.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  folder->remove();
  report(options, SwapStep::kFinished);
  return {};
}

void remove_stale_update_folders(const fs::path& installed, StaleFolders where) {
  std::error_code ec;
  const fs::path parent = fs::canonical(installed.parent_path(), ec);
  if (ec) return;
  const fs::path bundle = parent / installed.filename();
  const std::string name = bundle.filename().string();
  const std::string backup_prefix = "." + name + std::string(kBackupInfix);

  auto clean = [&](const fs::path& folder, auto&& wanted) {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string entry_name = entry.path().filename().string();
      if (!wanted(entry_name)) continue;
      auto lock = FolderLock::take(entry.path(), false);
      if (!lock) continue;  // in use by a running install, or not a folder
      // A run stopped between its two renames: the previous bundle goes back first.
      const fs::path previous = entry.path() / kPreviousName;
      if (!exists_no_follow(bundle) && exists_no_follow(previous))
        (void)rename(previous.c_str(), bundle.c_str());
      remove_quietly(entry.path());
    }
  };
  clean(parent, [&](const std::string& entry) {
    return has_update_folder_name(entry, name) ||
           (entry.starts_with(backup_prefix) && entry.size() > backup_prefix.size());
  });
  if (where == StaleFolders::kBesideBundle) return;
  const fs::path temp = fs::temp_directory_path(ec);
  if (!ec)
    clean(temp, [](const std::string& entry) {
      return entry.starts_with(kTempPrefix) && entry.size() == kTempPrefix.size() + 6;
    });
}

}  // namespace lrk::bundle
