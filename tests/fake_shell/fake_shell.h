#pragma once
// The recording shell: implements shell/window.h and shell/events.h for tests. Every operation
// is recorded with the window it was asked of and the thread it came from; a test names the
// windows that exist and the operations that fail.
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

}  // namespace lrk::fake_shell
