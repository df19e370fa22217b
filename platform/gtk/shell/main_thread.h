#pragma once

#include <cstdio>
#include <cstdlib>

#include "shell/tasks.h"

namespace lrk::gtk {

// Records the calling thread as the one that runs the event loop.
void mark_main_thread();

// True once the task runtime is stopping at shutdown: nothing new should be shown.
[[nodiscard]] bool tasks_stopping();

// In debug and test builds, ends the process with one line naming `operation` and its caller
// when it runs off the main thread: touching windows there is a fault, whatever else happens.
// (The caller's place comes from the compiler's builtins, which both GCC and clang have.)
inline void require_main_thread(const char* operation, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE(),
                                const char* function = __builtin_FUNCTION()) {
#if LRK_CHECK_MAIN_THREAD
  if (shell::on_main_thread()) return;
  std::fprintf(stderr, "[shell] %s ran off the main thread, called from %s:%d (%s)\n", operation,
               file, line, function);
  std::abort();
#else
  (void)operation;
  (void)file;
  (void)line;
  (void)function;
#endif
}

}  // namespace lrk::gtk
