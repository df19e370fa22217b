#pragma once

namespace lrk::gtk {

// Records the calling thread as the one that runs the event loop.
void mark_main_thread();

// True once the task runtime is stopping at shutdown: nothing new should be shown.
[[nodiscard]] bool tasks_stopping();

}  // namespace lrk::gtk
