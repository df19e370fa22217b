#pragma once
// Moving a staged bundle into a place the user may not write to, with administrator rights.
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"

namespace lrk::update_installer {

// The argument vector that swaps `staging` in for `bundle` as root: it moves the bundle to
// `backup`, moves the staging folder to the bundle's path and deletes the backup; when the second
// move fails it moves the bundle back. The paths are separate arguments of a fixed script and
// never part of any shell text.
[[nodiscard]] std::vector<std::string> privileged_swap_command(const std::filesystem::path& bundle,
                                                               const std::filesystem::path& staging,
                                                               const std::filesystem::path& backup);

// Runs the command through pkexec (polkit asks for an administrator's credentials) and waits.
// Fails with "Failed to move the new app into place" when it cannot run, is refused or cancelled,
// or fails; the text says whether the installed app was put back.
[[nodiscard]] Result<void> run_privileged_swap(const std::filesystem::path& bundle,
                                               const std::filesystem::path& staging,
                                               const std::filesystem::path& backup);

// Runs `argv` (argv[0] found on PATH when it has no slash) without a shell and waits for it.
// Returns the exit status, or an Error when it could not be started or was killed.
[[nodiscard]] Result<int> run_and_wait(const std::vector<std::string>& argv);

}  // namespace lrk::update_installer
