// The running application of the recording shell. As in the window shell, a restart or a quit
// asked from any thread is handed to the main thread, where it is recorded when the test serves
// the main queue; the asking thread returns at once.
#include "recording.h"
#include "shell/app.h"
#include "shell/tasks.h"

namespace lrk::shell {

void restart_app() {
  run_on_main([] { (void)fake_shell::record("", "restart_app"); });
}

void quit_app() {
  run_on_main([] { (void)fake_shell::record("", "quit_app"); });
}

}  // namespace lrk::shell
