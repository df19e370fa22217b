#include "updater/check_for_updates.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/program_state.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/tasks.h"
#include "shell/update_installer.h"

namespace lrk::updater {

namespace {

// Sleeps in short steps, so that quitting during the startup run's wait is not held up by it.
bool wait_unless_quitting(std::chrono::milliseconds delay) {
  constexpr std::chrono::milliseconds kStep{50};
  for (auto left = delay; left.count() > 0; left -= kStep) {
    if (shell::task_stop_requested()) return false;
    std::this_thread::sleep_for(std::min(left, kStep));
  }
  return !shell::task_stop_requested();
}

// The note that the system's package manager brings updates is written once a run.
struct ManagedNoticeSaid {
  std::once_flag once;
};

}  // namespace

UpdaterContext updater_context_of(const AppContext& app) {
  return {app.identity.version, app.updater};
}

void check_for_updates(UpdaterContext app, RunKind kind) {
  // A copy that the system's package manager installed is updated by it, never by larkfold.
  if (shell::installed_by_package_manager()) {
    std::call_once(program_state<ManagedNoticeSaid>().once, [] {
      std::fprintf(stderr,
                   "[updater] installed by the system's package manager; updates come from it\n");
    });
    if (kind == RunKind::kInteractive) {
      (void)shell::ask({.title = "larkfold",
                        .message = "larkfold was installed by the system's package manager; "
                                   "updates come from it.",
                        .buttons = {}});
    }
    return;
  }
  FlowPorts ports{
      .wait = wait_unless_quitting,
      .prepare = [&app] { return shell::prepare_update_installer(app.settings, app.version); },
      .ask = [](const shell::MessageDialog& dialog) { return shell::ask(dialog); },
      .restart = [] { shell::restart_app(); },
      .log =
          [](std::string_view line) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
          },
      .stopping = shell::task_stop_requested,
  };
  run_update_flow(kind, ports);
}

void start_update_run(const AppContext& app, RunKind kind) {
  shell::remember_installed_executable();  // fixed before any run can install
  shell::spawn_task([context = updater_context_of(app), kind]() mutable {
    check_for_updates(std::move(context), kind);
  });
}

}  // namespace lrk::updater
