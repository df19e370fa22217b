#pragma once

namespace lrk::gtk {

// Records the calling thread as the one that runs the event loop.
void mark_main_thread();

}  // namespace lrk::gtk
