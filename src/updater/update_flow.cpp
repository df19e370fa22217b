#include "updater/update_flow.h"

#include <mutex>
#include <string>

#include "core/program_state.h"

namespace lrk::updater {
namespace {

constexpr const char* kTitle = "larkfold";
constexpr std::size_t kUpdateButton = 0;
constexpr std::size_t kRestartButton = 0;

// Held by the run that downloads and installs; others do not wait for it.
struct InstallLock {
  std::mutex mutex;
};

std::mutex& install_lock() {
  return program_state<InstallLock>().mutex;
}

// One line for a failed step; a step cut short by quitting says so instead.
void log_failure(const FlowPorts& ports, std::string_view step, const Error& error) {
  if (ports.stopping && ports.stopping()) {
    ports.log("[updater] " + std::string(step) + " cut short at quit (" + error.text +
              "); nothing was installed and no partial file is left");
    return;
  }
  ports.log("[updater] " + std::string(step) + " failed: " + error.text);
}

// An interactive run tells the user why it ended, with the first line of the reason; the
// startup run stays quiet.
void tell_failure(RunKind kind, const FlowPorts& ports, const char* message,
                  const std::string& reason) {
  if (kind != RunKind::kInteractive || (ports.stopping && ports.stopping())) return;
  (void)ports.ask({.title = kTitle,
                   .message = std::string(message) + "\n" + reason.substr(0, reason.find('\n')),
                   .buttons = {}});
}

constexpr const char* kCheckFailed = "larkfold could not check for updates.";
constexpr const char* kInstallFailed = "larkfold could not install the update.";

}  // namespace

void run_update_flow(RunKind kind, const FlowPorts& ports) {
  // 1. The startup run keeps its first request out of the application's start.
  if (kind == RunKind::kStartup && !ports.wait(kStartupDelay)) return;

  // 2. Prepare the installer.
  auto session = ports.prepare();
  if (!session) {
    ports.log("[updater] could not build updater: " + session.error().text);
    tell_failure(kind, ports, kCheckFailed, session.error().text);
    return;
  }

  // 3. Check.
  auto update = (*session)->check();
  if (!update) {
    log_failure(ports, "check", update.error());
    tell_failure(kind, ports, kCheckFailed, update.error().text);
    return;
  }

  // 4. Nothing newer.
  if (!update->has_value()) {
    if (kind == RunKind::kInteractive)
      (void)ports.ask({.title = kTitle, .message = "larkfold is up to date.", .buttons = {}});
    return;
  }
  const updates::UpdateRecord& record = **update;

  // 5. Ask before downloading.
  const auto answer =
      ports.ask({.title = kTitle,
                 .message = "larkfold " + record.version + " is available. update now?",
                 .buttons = {"update", "later"}});
  if (answer != kUpdateButton) return;

  // 6. Download, verify, install: one run at a time.
  {
    std::unique_lock lock(install_lock(), std::try_to_lock);
    if (!lock.owns_lock()) {
      ports.log("[updater] download_and_install failed: another update is being installed");
      tell_failure(kind, ports, kInstallFailed, "another update is being installed");
      return;
    }
    if (auto installed = (*session)->download_and_install(record); !installed) {
      log_failure(ports, "download_and_install", installed.error());
      lock.unlock();
      tell_failure(kind, ports, kInstallFailed, installed.error().text);
      return;
    }
  }

  // 7. Offer the restart.
  const auto restart = ports.ask({.title = kTitle,
                                  .message = "installed. restart to finish?",
                                  .buttons = {"restart", "later"}});
  if (restart == kRestartButton) ports.restart();
}

}  // namespace lrk::updater
