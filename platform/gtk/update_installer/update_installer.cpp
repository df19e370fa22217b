#include "shell/update_installer.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "core/bundle/bundle_swap.h"
#include "core/bundle/rollback.h"
#include "core/files/executable_path.h"
#include "core/updates/package_managed.h"
#include "gtk/update_installer/bundle_updater.h"
#include "gtk/update_installer/privileged_move.h"
#include "gtk/update_installer/running_instance.h"
#include "shell/tasks.h"

namespace lrk::shell {

namespace {

namespace fs = std::filesystem;

// The executable's path as it was when larkfold started: after an install the running image is
// no longer in the installed bundle, but the path still names the installed executable.
const Result<fs::path>& startup_executable() {
  static const Result<fs::path> path = files::executable_path();
  return path;
}

// Runs one installer step; running out of memory (or any other throw) is that step's failure,
// never an exception out of the background task.
template <typename Step>
auto failure_on_throw(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

class SoupUpdateInstaller final : public UpdateInstaller {
 public:
  explicit SoupUpdateInstaller(update_installer::BundleUpdater updater)
      : updater_(std::move(updater)) {}
  Result<std::optional<updates::UpdateRecord>> check() override {
    return failure_on_throw([this] { return updater_.check(); });
  }
  Result<void> download_and_install(const updates::UpdateRecord& update) override {
    // No progress is shown: no callbacks.
    return failure_on_throw([&] { return updater_.download_and_install(update); });
  }

 private:
  update_installer::BundleUpdater updater_;
};

}  // namespace

Result<std::unique_ptr<UpdateInstaller>> prepare_update_installer(
    const updates::UpdaterSettings& settings, std::string_view running_version) {
  const auto& executable = startup_executable();
  if (!executable) return std::unexpected(executable.error());
  auto updater = update_installer::BundleUpdater::prepare(settings, std::string(running_version),
                                                          *executable, {}, task_stop_token());
  if (!updater) return std::unexpected(updater.error());
  return std::make_unique<SoupUpdateInstaller>(std::move(*updater));
}

bool installed_by_package_manager() {
  const auto& executable = startup_executable();
  if (!executable) return false;
  const fs::path bundle = executable->parent_path();
  std::error_code error;
  const bool marked = fs::is_regular_file(bundle / bundle::kBundleMarker, error);
  return updates::installed_by_package_manager(
      bundle, marked ? updates::BundleMarker::kPresent : updates::BundleMarker::kAbsent);
}

void remember_installed_executable() {
  (void)startup_executable();
}

void check_last_update(const std::string& executable) {
  if (auto bundle = bundle::installed_bundle_of(executable)) bundle::check_start(*bundle);
}

bool restart_needs_watch(const std::string& executable, std::string_view running_version) {
  auto bundle = bundle::installed_bundle_of(executable);
  if (!bundle) return false;
  auto record = bundle::pending_rollback(*bundle);
  return record && record->previous_version == running_version;
}

std::optional<std::string> watch_first_start(const std::string& executable,
                                             const std::string& application_id, int& status) {
  status = 1;
  auto bundle = bundle::installed_bundle_of(executable);
  if (!bundle) return std::nullopt;
  auto ran = update_installer::run_and_wait({executable});
  if (ran) status = *ran;
  // A start that found the new version already running (launched by the user meanwhile) handed
  // its launch over and ended without a window of its own: that instance confirms itself once its
  // window shows, and is never rolled back from under it.
  if (update_installer::instance_running(application_id)) return std::nullopt;
  if (bundle::check_after_first_run(*bundle) == bundle::StartCheck::kRolledBack) return executable;
  return std::nullopt;
}

void confirm_window_shown(const std::string& executable, std::string_view running_version) {
  auto bundle = bundle::installed_bundle_of(executable);
  if (bundle) bundle::confirm_started(*bundle, running_version);
}

}  // namespace lrk::shell
