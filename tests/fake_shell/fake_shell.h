#pragma once
// The recording shell: implements for tests shell/window.h, shell/events.h, shell/tasks.h,
// restart and quit of shell/app.h, shell/dialogs.h, the menu building of shell/menu.h,
// shell/opener.h, the deep-link event of shell/services.h and the update installer's
// preparation of shell/update_installer.h. Every operation is recorded with the window it was
// asked of and the thread it came from; a test names the windows that exist, the operations that
// fail, the answers of dialogs and what the update installer finds.
//
// Tasks run on threads of their own. Work handed to the main thread (run_on_main, a restart)
// waits until the test serves it from the thread that called reset(), as the event loop would.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/updates/update_record.h"

namespace lrk::fake_shell {

struct Call {
  std::string window;     // the window's label ("" for events)
  std::string operation;  // "show", "set_background #rrggbbaa", "emit lrk:capture null", ...
  std::thread::id thread;
};

// Starts afresh: no windows, no calls, no listeners; the calling thread is the main thread.
void reset();

// A window with this label exists from now on (as if the setup step had made it).
void add_window(std::string label);

// Operations whose name starts with `operation` ("set_background") fail from now on.
void fail_operation(std::string operation);

// Everything asked so far, in order.
[[nodiscard]] std::vector<Call> calls();

// Only the operations' texts, in order.
[[nodiscard]] std::vector<std::string> operations();

// Whether every call so far came from the thread that called reset().
[[nodiscard]] bool all_on_main_thread();

// Runs the work queued for the main thread, on the calling thread, until none is left.
void run_main_queue();

// Waits until every task has ended, running meanwhile the work they queue for the main thread
// (a task may be waiting for it); returns once that queue is empty too.
void finish_tasks();

// The answers of the next dialogs, in order (nullopt: dismissed); a dialog beyond them is
// dismissed.
void answer_dialogs(std::vector<std::optional<std::size_t>> answers);

// What the update installer finds from now on.
struct UpdateScript {
  bool package_managed = false;  // installed by the system's package manager
  Result<std::optional<updates::UpdateRecord>> checked = std::optional<updates::UpdateRecord>{};
  Result<void> installed = {};
};
void script_updates(UpdateScript script);

}  // namespace lrk::fake_shell
