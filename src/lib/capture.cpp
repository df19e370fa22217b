#include "lib/capture.h"

#include "lib/setup.h"
#include "shell/events.h"
#include "shell/window.h"

namespace lrk::lib {

void handle_capture_shortcut(shell::KeyState state) {
  // 1. Only the press acts.
  if (state == shell::KeyState::kReleased) return;
  // 2. Bring the main window forward; each step is tried whatever became of the one before.
  if (auto window = shell::Window::find(kMainWindow)) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->focus();
  }
  // 3. Tell every listener, whether or not the window was there.
  shell::emit(kCaptureEvent, "null");
}

}  // namespace lrk::lib
