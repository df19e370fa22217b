#pragma once
// Replacing the installed bundle with a new one, so that at every moment, also when the process
// is killed, a complete bundle is in place, and nothing but a larkfold bundle is ever replaced.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.h"

namespace lrk::bundle {

// The file at the top of a bundle folder that makes it larkfold's (its content is the bundle
// identifier; only its presence as a regular file counts).
inline constexpr std::string_view kBundleMarker = ".larkfold-bundle";

// The installed bundle of an executable: two folders above it when its folder's last two
// components are "Contents/MacOS", otherwise its own folder. Fails when the path has no parent.
[[nodiscard]] Result<std::filesystem::path> installed_bundle_of(
    const std::filesystem::path& executable);

// Succeeds when `bundle` is a folder that carries the bundle marker; otherwise fails with
// "larkfold is not installed as a bundle here; …".
[[nodiscard]] Result<void> check_is_bundle(const std::filesystem::path& bundle);

// Where a new bundle is prepared: `folder` is the update's own folder (beside the installed bundle,
// same file system), `bundle` the empty folder inside it that becomes the new bundle.
struct Staging {
  std::filesystem::path folder;
  std::filesystem::path bundle;
};

// Fills staging.bundle with the new bundle; may keep other files in staging.folder.
using FillStaging = std::function<Result<void>(const Staging& staging)>;
// Swaps with administrator rights: (bundle, staging, backup path that does not exist yet).
using PrivilegedSwap = std::function<Result<void>(
    const std::filesystem::path&, const std::filesystem::path&, const std::filesystem::path&)>;

enum class SwapMethod {
  kExchange,    // one atomic exchange where the file system has it, else two renames
  kTwoRenames,  // always two renames (the old bundle moved aside, then the new one into place)
};

// The moments between the steps of an install, for tests that stop the process at each one.
enum class SwapStep {
  kStagingCreated,
  kStagingFilled,
  kBundleMovedAside,  // two renames only: the one moment without a bundle in place
  kSwapped,
  kFinished,
};

struct SwapOptions {
  SwapMethod method = SwapMethod::kExchange;
  std::function<void(SwapStep)> on_step;
  // Takes the replaced bundle away before the update folder is removed (it is kept for a
  // roll-back); a failure is logged, the install stands.
  std::function<Result<void>(const std::filesystem::path& old_bundle)> keep_old;
};

// 1. Refuses a folder without the bundle marker, before anything is created.
// 2. Creates a uniquely named, locked update folder beside the bundle (or in the temporary
//    directory when the bundle's folder is not writable; the swap is then privileged).
// 3. Fills it; a failure removes it and leaves the bundle untouched. A new bundle without a
//    marker gets the installed one's.
// 4. Exchanges the new bundle with the installed one in one atomic step (renameat2 with
//    RENAME_EXCHANGE); where the file system cannot, moves the bundle aside and the new one in,
//    putting the old one back when the second move fails. Moves refused for lack of permission
//    go to `privileged`.
// 5. Sets the bundle's times to now, as touch does, and removes the update folder with the old
//    bundle in it.
[[nodiscard]] Result<void> replace_bundle(const std::filesystem::path& installed,
                                          const FillStaging& fill, const PrivilegedSwap& privileged,
                                          const SwapOptions& options = {});

enum class StaleFolders {
  kBesideBundleAndTemporary,  // the user's own runs: also their folders in the temporary directory
  kBesideBundle,              // the install helper's: root never walks other users' folders
};

// Removes what earlier runs left when they were stopped: update folders that no running install
// holds, and backup folders. When the bundle itself is missing because a run was stopped between
// two renames, the previous bundle is put back first. Never fails.
void remove_stale_update_folders(const std::filesystem::path& installed,
                                 StaleFolders where = StaleFolders::kBesideBundleAndTemporary);

}  // namespace lrk::bundle
