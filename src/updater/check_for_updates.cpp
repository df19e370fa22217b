#include "updater/check_for_updates.h"

#include <cstdio>
#include <thread>

#include "shell/app.h"
#include "shell/tasks.h"
#include "shell/update_installer.h"

namespace lrk::updater {

UpdaterContext updater_context_of(const AppContext& app) {
  return {app.identity.version, app.updater};
}

void check_for_updates(UpdaterContext app, RunKind kind) {
  FlowPorts ports{
      .wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
      .prepare = [&app] { return shell::prepare_update_installer(app.settings, app.version); },
      .ask = [](const shell::MessageDialog& dialog) { return shell::ask(dialog); },
      .restart = [] { shell::restart_app(); },
      .log =
          [](std::string_view line) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
          },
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
