/*
 * Replaces an installed app folder with a new one while keeping a way back. installed_bundle_of
 * finds the folder from the executable's path. replace_bundle has the fill callback build the new
 * copy in a staging folder, moves the installed folder into a backup folder, renames staging into
 * its place, then removes the backup. When the parent folder cannot be written, the swap goes
 * through the privileged callback instead.
 */
#include "gtk/update_installer/bundle_swap.h"

#include <sodium.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>

#include "gtk/update_installer/privileged_move.h"

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;

// A new folder with a unique name; the error is the errno value.
std::expected<fs::path, int> make_unique_folder(const fs::path& parent, const std::string& prefix) {
  // mkdtemp replaces the trailing six X's in place and creates the folder, so the buffer must be
  // writable and end with them.
  std::string name = (parent / (prefix + "XXXXXX")).string();
  if (!mkdtemp(name.data())) return std::unexpected(errno);
  return fs::path(name);
}

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM;
}
bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

std::string random_suffix() {
  unsigned char bytes[6];
  // Six random bytes become twelve hex digits; hex has room for one more character, the
  // terminating NUL.
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

void remove_quietly(const fs::path& path) {
  // An empty path means no folder to remove (the backup after a privileged swap); removal errors
  // are ignored.
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace

Result<fs::path> installed_bundle_of(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty() || !executable.has_filename())
    return fail("the location of the installed app cannot be determined");
  // Example: /Applications/X.app/Contents/MacOS/x goes two levels up to /Applications/X.app, while
  // /opt/x/bin/x stays /opt/x/bin.
  if (folder.string().find("Contents/MacOS") != std::string::npos) {
    const fs::path bundle = folder.parent_path().parent_path();
    if (!bundle.empty()) return bundle;
  }
  return folder;
}

Result<void> replace_bundle(const fs::path& installed, const FillStaging& fill,
                            const PrivilegedSwap& privileged) {
  // random_suffix draws bytes from libsodium, which must be initialised first.
  if (sodium_init() < 0) return fail("could not initialise libsodium");
  std::error_code ec;
  // Work on the real path, so that the staging folder's path holds no symbolic link.
  const fs::path parent = fs::canonical(installed.parent_path(), ec);
  if (ec) return fail("cannot find the installed app's folder: " + ec.message());
  const fs::path bundle = parent / installed.filename();
  if (!fs::is_directory(bundle, ec))
    return fail("the installed app is not a folder: " + bundle.string());
  const std::string name = bundle.filename().string();

  // 1. Staging beside the bundle, or in the temporary directory when its folder is not writable.
  bool privileged_only = false;
  auto staging = make_unique_folder(parent, "." + name + ".update-");
  // Only a permission error falls back to the temporary directory; any other mkdtemp error ends at
  // the check below. Staging there means the swap can only be privileged.
  if (!staging && is_permission_error(staging.error())) {
    privileged_only = true;
    const fs::path temp = fs::canonical(fs::temp_directory_path(ec), ec);
    if (ec) return fail("cannot find the temporary directory: " + ec.message());
    staging = make_unique_folder(temp, "larkfold-update-");
  }
  if (!staging)
    return fail("cannot create a staging folder: " + std::string(std::strerror(staging.error())));

  // 2. The new bundle, complete, before the installed one is touched.
  if (auto filled = fill(*staging); !filled) {
    remove_quietly(*staging);
    return std::unexpected(filled.error());
  }

  // 3. The swap.
  fs::path backup;
  bool use_privileged = privileged_only;
  if (!privileged_only) {
    auto backup_folder = make_unique_folder(parent, "." + name + ".backup-");
    if (!backup_folder) {
      remove_quietly(*staging);
      return fail("cannot create a backup folder: " +
                  std::string(std::strerror(backup_folder.error())));
    }
    backup = *backup_folder;
    const fs::path aside = backup / "current_app";
    fs::rename(bundle, aside, ec);
    // A permission error hands the swap, with staging still filled, to the privileged callback;
    // any other error ends the update.
    if (ec && is_permission_error(ec)) {
      remove_quietly(backup);
      use_privileged = true;
    } else if (ec) {
      remove_quietly(*staging);
      remove_quietly(backup);
      return fail("cannot move the installed app aside: " + ec.message());
    } else {
      if (fs::symlink_status(bundle, ec).type() != fs::file_type::not_found)
        fs::remove_all(bundle, ec);
      fs::rename(*staging, bundle, ec);
      if (ec) {
        const std::string why = ec.message();
        std::error_code back;
        // If putting the old app back fails too, the backup folder is kept, as it then holds the
        // only copy.
        fs::rename(aside, bundle, back);
        remove_quietly(*staging);
        if (back)
          return fail("cannot move the new app into place: " + why +
                      "; the previous app was kept at " + aside.string());
        remove_quietly(backup);
        return fail("cannot move the new app into place: " + why +
                    "; the installed app was put back");
      }
    }
  }
  if (use_privileged) {
    // mkdtemp cannot make this name in an unwritable parent, so a random suffix keeps it unique.
    backup = parent / ("." + name + ".backup-" + random_suffix());
    auto moved = privileged(bundle, *staging, backup);
    remove_quietly(*staging);
    if (!moved) return std::unexpected(moved.error());
    backup.clear();  // the privileged command removed it
  }

  // 4. Let the desktop notice the change, then clean up.
  (void)run_and_wait({"touch", bundle.string()});
  remove_quietly(backup);
  remove_quietly(*staging);
  return {};
}

}  // namespace lrk::update_installer
