#pragma once
// The update flow on the window shell: real dialogs, the update installer, restart.
#include <string>

#include "core/context/app_context.h"
#include "core/updates/settings.h"
#include "updater/update_flow.h"

namespace lrk::updater {

// What a run needs from the application context: the running version and the update settings.
struct UpdaterContext {
  std::string version;
  updates::UpdaterSettings settings;
};

[[nodiscard]] UpdaterContext updater_context_of(const AppContext& app);

// The body of one run; blocks, so it runs on a background task.
void check_for_updates(UpdaterContext app, RunKind kind);

// Starts one run as a background task; the caller does not wait for it.
void start_update_run(const AppContext& app, RunKind kind);

}  // namespace lrk::updater
