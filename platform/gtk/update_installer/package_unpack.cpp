/*
 * Reads a gzip-compressed tar from a descriptor and writes its entries below a staging folder, one
 * at a time. Each archive path is checked and loses its first component, so the archive's top
 * folder becomes the staging folder itself. Two sets carry state from entry to entry. One holds
 * the symbolic links written so far, so no later entry goes through them; the other holds every
 * path written, the only allowed hard-link targets. The staging folder finally takes the top
 * folder's permissions.
 */
#include "gtk/update_installer/package_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/handle.h"

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;

using ArchiveReader = Handle<archive, archive_read_free>;
using ArchiveWriter = Handle<archive, archive_write_free>;

// Splits on '/' and drops empty and "." parts: "a//./b/" gives {"a", "b"}, and "" gives no parts.
std::vector<std::string_view> components_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// Joins from index `from` on: {"app", "bin", "x"} from 1 gives "bin/x".
std::string join(const std::vector<std::string_view>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

// The entry's path inside the bundle (first component dropped), or an error for an unsafe path.
// Empty means the bundle folder itself.
Result<std::string> bundle_path_of(std::string_view archive_path) {
  if (archive_path.empty()) return fail("the package holds an entry without a name");
  if (archive_path.front() == '/')
    return fail("the package entry \"" + std::string(archive_path) + "\" has an absolute path");
  // ".." is refused in any part, the first one included. "app/bin/x" gives "bin/x", and "app" or
  // "app/" gives "".
  auto parts = components_of(archive_path);
  for (auto part : parts)
    if (part == "..")
      return fail("the package entry \"" + std::string(archive_path) + "\" contains \"..\"");
  return parts.empty() ? std::string{} : join(parts, 1);
}

// A symbolic link's target stays inside the bundle when it is relative, climbs with leading ".."
// only, and no further than the link's own depth. Every link then resolves inside the bundle,
// also through other links, since each one is checked from the real folder it sits in.
bool link_target_stays_inside(std::string_view link_path, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // `link_path` is never empty here, so the depth does not underflow. For a link at "lib/a.so" the
  // depth is 1.
  const std::size_t depth = components_of(link_path).size() - 1;
  std::size_t ups = 0;
  bool descended = false;
  // With a link at "lib/a.so", "../bin/x" passes with one climb and "../../x" fails with two.
  // "x/../y" fails because its ".." follows a descent.
  for (auto part : components_of(target)) {
    if (part == "..") {
      if (descended) return false;
      ++ups;
    } else {
      descended = true;
    }
  }
  return ups <= depth;
}

// True when `path` or one of its parent folders is a symbolic link unpacked earlier.
bool under_symlink(const std::set<std::string, std::less<>>& links, std::string_view path) {
  // Checks each prefix that ends before a '/', then the whole path once find returns npos: "a/b/c"
  // checks "a", "a/b" and "a/b/c".
  for (std::size_t at = 0; at != std::string_view::npos;) {
    at = path.find('/', at + 1);
    if (links.contains(path.substr(0, at))) return true;
  }
  return false;
}

constexpr std::size_t kReadBlockBytes = 64 * 1024;

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

}  // namespace

Result<void> unpack_package(int package_fd, const fs::path& staging) {
  const ArchiveReader reader(archive_read_new());
  const ArchiveWriter writer(archive_write_disk_new());
  if (!reader || !writer) return fail("could not start unpacking the package");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // libarchive's own guards back up the checks below.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_fd(reader.get(), package_fd, kReadBlockBytes) != ARCHIVE_OK)
    return fail("the package is not a gzip-compressed tar archive: " + archive_text(reader.get()));
  // Refuses an archive that opened as a tar without gzip compression.
  if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
    return fail("the package is not gzip-compressed");

  std::set<std::string, std::less<>> symlinks;
  std::set<std::string, std::less<>> seen;
  // The permissions of the archive's own top folder entry, when it has one.
  std::optional<mode_t> top_mode;
  const std::string root = staging.string();
  archive_entry* entry = nullptr;
  while (true) {
    const int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A header read with ARCHIVE_WARN is still used; any other status ends the unpacking.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
      return fail("the package is not a valid gzip-compressed tar archive: " +
                  archive_text(reader.get()));

    const char* name = archive_entry_pathname(entry);
    auto path = bundle_path_of(name ? name : "");
    if (!path) return std::unexpected(path.error());
    const mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // The top folder itself is not written; only its permissions are kept, and only when it is a
    // folder.
    if (path->empty()) {
      if (type == AE_IFDIR) top_mode = archive_entry_perm(entry);
      continue;
    }
    // 1. Nothing is written through, or in place of, a symbolic link of the archive.
    if (under_symlink(symlinks, *path))
      return fail("the package entry \"" + std::string(name) +
                  "\" would be written through a symbolic link");
    // 2. Only folders, files and links; links must stay inside the bundle.
    if (hardlink) {
      auto target = bundle_path_of(hardlink);
      if (!target) return std::unexpected(target.error());
      // A hard link may only point to an entry unpacked earlier, not to the bundle folder or
      // through a symbolic link, and it may carry no data of its own.
      if (target->empty() || under_symlink(symlinks, *target) || !seen.contains(*target) ||
          archive_entry_size(entry) > 0)
        return fail("the package entry \"" + std::string(name) + "\" links outside the bundle");
      // Rewritten to the absolute staging path, so the link points to the unpacked copy.
      archive_entry_set_hardlink(entry, (root + "/" + *target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_target_stays_inside(*path, target))
        return fail("the package entry \"" + std::string(name) + "\" links outside the bundle");
      // Recorded so that any later entry at or below this path is refused.
      symlinks.insert(*path);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail("the package entry \"" + std::string(name) + "\" is not a file or folder");
    }
    seen.insert(*path);
    // 3. Unpack below the staging folder, ownership left to the user who installs.
    archive_entry_set_pathname(entry, (root + "/" + *path).c_str());
    // Keeps the permission bits and the sticky bit and clears set-user-id and set-group-id.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 01777);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return fail("could not unpack \"" + std::string(*path) + "\": " + archive_text(writer.get()));
    // Hard links are skipped here: they were already required to carry no data.
    if (archive_entry_size(entry) > 0 && !hardlink) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int data_rc = ARCHIVE_OK;
      while ((data_rc = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
             ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
          return fail("could not unpack \"" + *path + "\": " + archive_text(writer.get()));
      }
      // The loop stops on any status other than ARCHIVE_OK, and only EOF means the entry's data is
      // complete.
      if (data_rc != ARCHIVE_EOF)
        return fail("the package is not a valid gzip-compressed tar archive: " +
                    archive_text(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return fail("could not unpack \"" + *path + "\": " + archive_text(writer.get()));
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return fail("could not finish unpacking: " + archive_text(writer.get()));
  // An archive that is empty or holds only its top folder fails here.
  if (seen.empty()) return fail("the package holds no files");
  std::error_code ec;
  // The staging folder gets the top folder's mode, or 0755 when the archive has none, with set-id
  // bits cleared.
  fs::permissions(staging, static_cast<fs::perms>(top_mode.value_or(0755) & 01777),
                  fs::perm_options::replace, ec);
  if (ec) return fail("could not set the bundle's permissions: " + ec.message());
  return {};
}

}  // namespace lrk::update_installer
