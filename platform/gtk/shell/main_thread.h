#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

#include "shell/tasks.h"

namespace lrk::gtk {

// Records the calling thread as the one that runs the event loop.
void mark_main_thread();

// True once the task runtime is stopping at shutdown: nothing new should be shown.
[[nodiscard]] bool tasks_stopping();

// In debug and test builds, ends the process with one line naming `operation` and its caller
// when it runs off the main thread: touching windows there is a fault, whatever else happens.
inline void require_main_thread(const char* operation,
                                std::source_location where = std::source_location::current()) {
#if LRK_CHECK_MAIN_THREAD
  if (shell::on_main_thread()) return;
  std::fprintf(stderr, "[shell] %s ran off the main thread, called from %s:%u (%s)\n", operation,
               where.file_name(), static_cast<unsigned>(where.line()), where.function_name());
  std::abort();
#else
  (void)operation;
  (void)where;
#endif
}

}  // namespace lrk::gtk
