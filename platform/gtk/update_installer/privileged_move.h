#pragma once
// Running the install helper with administrator rights, and running programs without a shell.
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"

namespace lrk::update_installer {

// Runs `helper_argv` (the install helper and its two paths, as install_helper_command makes it)
// through pkexec, so that polkit asks for an administrator's approval, and waits. Fails with
// "Failed to install the update with administrator rights" when pkexec cannot run, the approval
// is refused or cancelled, or the helper refuses.
[[nodiscard]] Result<void> run_privileged_helper(const std::vector<std::string>& helper_argv);

// Runs `argv` without a shell and waits for it. argv[0] is the program's path, used as it is:
// never looked up on PATH.
// Returns the exit status, or an Error when it could not be started or was killed.
[[nodiscard]] Result<int> run_and_wait(const std::vector<std::string>& argv);

}  // namespace lrk::update_installer
