#include "updater/check_for_updates.h"

#include <cstdio>
#include <thread>

#include "core/updates/settings.h"
#include "gtk/update_installer/update_installer.h"
#include "shell/app.h"
#include "shell/tasks.h"

namespace lrk::updater {
namespace {

namespace fs = std::filesystem;

// The executable's path as it was when larkfold started: after an install the running image is
// no longer in the installed bundle, but the path still names the installed executable.
const Result<fs::path>& startup_executable() {
  static const Result<fs::path> path = update_installer::current_executable();
  return path;
}

class InstallerSession final : public UpdateSession {
 public:
  explicit InstallerSession(update_installer::UpdateInstaller installer)
      : installer_(std::move(installer)) {}
  Result<std::optional<updates::UpdateRecord>> check() override { return installer_.check(); }
  Result<void> download_and_install(const updates::UpdateRecord& update) override {
    // No progress is shown: the callbacks do nothing.
    return installer_.download_and_install(
        update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  }

 private:
  update_installer::UpdateInstaller installer_;
};

}  // namespace

UpdaterContext updater_context_of(const AppContext& app) {
  auto it = app.service_settings.find("updater");
  return {app.identity.version, it != app.service_settings.end() ? *it : nlohmann::json::object()};
}

void check_for_updates(UpdaterContext app, RunKind kind) {
  FlowPorts ports{
      .wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
      .prepare = [&app]() -> Result<std::unique_ptr<UpdateSession>> {
        auto settings = updates::read_updater_settings(app.settings);
        if (!settings) return std::unexpected(settings.error());
        const auto& executable = startup_executable();
        if (!executable) return std::unexpected(executable.error());
        auto installer =
            update_installer::UpdateInstaller::prepare(*settings, app.version, *executable);
        if (!installer) return std::unexpected(installer.error());
        return std::make_unique<InstallerSession>(std::move(*installer));
      },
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
  (void)startup_executable();  // fixed before any run can install
  shell::spawn_task([context = updater_context_of(app), kind]() mutable {
    check_for_updates(std::move(context), kind);
  });
}

}  // namespace lrk::updater
