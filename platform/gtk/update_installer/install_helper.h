#pragma once
// The install step that runs with administrator rights (through pkexec) when the installed bundle
// lies in a folder the user may not write to. It trusts nothing the user hands it: it takes only
// the paths of a downloaded package and of its signature. It holds the bundle's install lock for
// its whole run and goes on only while its own executable is still the installed one (so a run
// that waited never installs after another), removes what killed runs left beside the bundle,
// opens each file only once its name was found to be a regular file, copies exactly the package
// size it checked into a root-owned staging folder beside the bundle (failing when the file grows
// or shrinks meanwhile), checks the signature of that copy against the key built into it, requires
// the signed version to be newer than its own, unpacks, gives every entry root ownership without
// group or other write permission, and only then swaps the bundle.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::update_installer {

// The helper's file name, beside the executable in every bundle.
inline constexpr std::string_view kInstallHelperName = "larkfold-install-helper";

struct HelperIdentity {
  std::string pubkey_base64;  // the update-signing key this build trusts
  std::string version;        // this build's version: only newer ones are installed
};

// The whole privileged install. `helper_executable` is the helper's own path, which names the
// bundle it belongs to and replaces.
[[nodiscard]] Result<void> install_with_helper(const std::filesystem::path& helper_executable,
                                               const std::filesystem::path& package,
                                               const std::filesystem::path& signature,
                                               const HelperIdentity& identity);

// Every entry below and including `root` owned by root:root, and no file or folder writable by
// group or others (links are left as they are: their permissions are not used).
[[nodiscard]] Result<void> give_to_root(const std::filesystem::path& root);

// The argument vector for pkexec: the helper of the bundle that `executable_folder` belongs to,
// then the two paths, each one separate argument.
[[nodiscard]] std::vector<std::string> install_helper_command(
    const std::filesystem::path& executable_folder, const std::filesystem::path& package,
    const std::filesystem::path& signature);

}  // namespace lrk::update_installer
