/*
 * Keeps a 0700 folder from mkdtemp inside a parent and holds descriptors on both, so every later
 * step works relative to those descriptors rather than by path. move_out renames a regular file
 * from the folder into the parent without replacing anything, asking for new names on collision.
 * remove, called from the destructor and from move-assignment, empties the folder without
 * following links, then removes it by name through the parent's descriptor. A moved-from object
 * holds -1 descriptors, so its remove does nothing.
 */
#include "core/files/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace lrk::files {

namespace {

// mkdtemp replaces the six X's with a random suffix.
constexpr const char* kTemplate = ".larkfold-XXXXXX";
// A chosen name that keeps turning out to be held is given up on after this many tries.
constexpr int kMoveAttempts = 100;
// Folders inside the private folder are never made by larkfold; removing them stops this deep.
constexpr int kRemoveDepth = 8;

std::string error_text(int error) {
  return std::strerror(error);
}

// Removes everything inside the folder open as `dir`, following no link.
void remove_contents(int dir, int depth) {
  // The descriptor is duplicated because closedir closes the one given to fdopendir, while `dir`
  // must stay open for the unlinkat and openat calls below.
  const int listing = ::dup(dir);
  if (listing < 0) return;
  DIR* stream = ::fdopendir(listing);
  if (!stream) {
    ::close(listing);
    return;
  }
  // All names are listed before any is removed, so the removal does not change the folder while
  // readdir walks it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  for (const auto& name : names) {
    // unlinkat without flags removes files and links themselves, never their targets; only a
    // folder fails with EISDIR. Other failures skip the entry, and at depth zero folders are left.
    // Started at 8, folders nested nine levels down stay, and so do the folders above them.
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR || depth <= 0) continue;
    // O_NOFOLLOW: should the entry have become a link since the unlinkat, it is not entered.
    const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    // Once emptied, the inner folder is removed with AT_REMOVEDIR, which fails and leaves it when
    // anything inside remained.
    remove_contents(inner, depth - 1);
    ::close(inner);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

bool has_entry(const std::filesystem::path& folder, std::string_view name) {
  struct stat info {};
  const std::filesystem::path path = folder / name;
  // Anything but "there is no such entry" counts as held: a name that cannot be checked is not
  // used.
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

Result<PrivateFolder> PrivateFolder::create(const std::filesystem::path& parent) {
  // The parent is opened first, so the later rename target and removal refer to the parent folder
  // as opened here, even if its path is moved or replaced.
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return fail(parent.string() + ": " + error_text(errno));
  std::string path = (parent / kTemplate).string();
  // Fails when the parent cannot be written; the parent descriptor is closed on that way out.
  if (!::mkdtemp(path.data())) {
    const int error = errno;
    ::close(parent_fd);
    return fail(parent.string() + ": " + error_text(error));
  }
  std::string name = std::filesystem::path(path).filename().string();
  // The new folder is reopened by name relative to the parent, without following a link; when that
  // fails, the folder is removed again.
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
    ::close(parent_fd);
    return fail(path + ": " + error_text(error));
  }
  // Both descriptors now belong to the object, which closes them in remove.
  return PrivateFolder(parent_fd, fd, std::move(name), std::move(path));
}

PrivateFolder::PrivateFolder(int parent_fd, int fd, std::string name, std::filesystem::path path)
    : parent_fd_(parent_fd), fd_(fd), name_(std::move(name)), path_(std::move(path)) {}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : parent_fd_(std::exchange(other.parent_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  // Without this check, remove would delete the very folder being kept.
  if (this != &other) {
    remove();
    parent_fd_ = std::exchange(other.parent_fd_, -1);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
  }
  return *this;
}

PrivateFolder::~PrivateFolder() {
  remove();
}

void PrivateFolder::remove() noexcept {
  if (fd_ >= 0) {
    // The contents must go first: AT_REMOVEDIR below removes only an empty folder.
    remove_contents(fd_, kRemoveDepth);
    ::close(fd_);
    fd_ = -1;
  }
  if (parent_fd_ >= 0) {
    // Only an empty folder goes: should something else stand under the name now, it stays.
    ::unlinkat(parent_fd_, name_.c_str(), AT_REMOVEDIR);
    ::close(parent_fd_);
    parent_fd_ = -1;
  }
}

Result<std::string> PrivateFolder::move_out(std::string_view name,
                                            const std::function<std::string()>& choose) {
  // Descriptors are -1 after remove or a move away, so nothing is attempted.
  if (fd_ < 0 || parent_fd_ < 0) return fail("the folder is gone");
  const std::string from(name);
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW stats the entry itself, so a link named `name` is refused as not a regular
  // file.
  if (::fstatat(fd_, from.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(error_text(errno));
  }
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    const std::string to = choose();
    // Rejecting empty, ".", ".." and any slash keeps the target a plain entry of the parent
    // itself.
    if (to.empty() || to == "." || to == ".." || to.find('/') != std::string::npos) {
      return fail("'" + to + "' is not a file name");
    }
    // RENAME_NOREPLACE makes the check and the move one step: a held name fails with EEXIST
    // instead of being replaced.
    if (::renameat2(fd_, from.c_str(), parent_fd_, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    // Only EEXIST asks `choose` again; should it keep giving held names, it is called 100 times
    // before "no free name".
    if (errno != EEXIST) return fail(error_text(errno));
  }
  return fail("no free name");
}

}  // namespace lrk::files
