#include "desktop/capture.h"

#include "shell/events.h"
#include "shell/window.h"

namespace lrk::desktop {

void handle_capture_shortcut(shell::KeyState state) {
  // 1. Only the press acts.
  if (state == shell::KeyState::kReleased) return;
  // 2. Bring the main window forward; each step is tried whatever became of the one before.
  shell::bring_forward(shell::kMainWindow);
  // 3. Tell every listener, whether or not the window was there.
  shell::emit(kCaptureEvent, "null");
}

}  // namespace lrk::desktop
