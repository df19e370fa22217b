#pragma once
// Shared by the parts of the recording shell: the one call log, and each part's fresh start.
#include <string>
#include <string_view>
#include <thread>

#include "core/error.h"

namespace lrk::fake_shell {

// Records the call with the window it was asked of ("" for none) and the calling thread; fails
// when a test asked for the operation to fail.
[[nodiscard]] Result<void> record(std::string_view window, std::string operation);

// The thread that called reset().
[[nodiscard]] std::thread::id main_thread();

// Each part forgets what an earlier test left in it; reset() calls them.
void reset_tasks();
void reset_dialogs();
void reset_updates();

}  // namespace lrk::fake_shell
