#pragma once
// Replacing the installed bundle with a new one, so that a failure leaves a working app behind.
#include <filesystem>
#include <functional>

#include "core/error.h"

namespace lrk::update_installer {

// The installed bundle of an executable: two folders above it when its folder lies in
// "Contents/MacOS", otherwise its own folder. Fails when the path has no parent folder.
[[nodiscard]] Result<std::filesystem::path> installed_bundle_of(
    const std::filesystem::path& executable);

// Fills a fresh staging folder with the new bundle.
using FillStaging = std::function<Result<void>(const std::filesystem::path& staging)>;
// Swaps with administrator rights: (bundle, staging, backup path that does not exist yet).
using PrivilegedSwap = std::function<Result<void>(
    const std::filesystem::path&, const std::filesystem::path&, const std::filesystem::path&)>;

// 1. Creates uniquely named staging and backup folders beside the bundle (same file system, so
//    both moves are renames); when the bundle's folder is not writable, staging goes to the
//    temporary directory and the swap is privileged.
// 2. Fills the staging folder; a failure removes it and leaves the bundle untouched.
// 3. Moves the bundle aside, then the staging folder into its place; when the second move fails
//    the bundle is moved back. Moves refused for lack of permission go to `privileged`.
// 4. Touches the bundle and removes the temporary folders.
[[nodiscard]] Result<void> replace_bundle(const std::filesystem::path& bundle,
                                          const FillStaging& fill,
                                          const PrivilegedSwap& privileged);

}  // namespace lrk::update_installer
