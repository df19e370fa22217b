#pragma once
// The update installer service: asks the update endpoints for a newer version, and downloads,
// verifies and installs its package in place of the installed bundle.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/updates/settings.h"
#include "core/updates/update_record.h"

namespace lrk::shell {

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // An update record, nullopt when there is no newer version, or the failure.
  [[nodiscard]] virtual Result<std::optional<updates::UpdateRecord>> check() = 0;
  // Nothing is unpacked before the package's signature has verified; the installed bundle is
  // replaced in one atomic step, and only when it is a larkfold bundle.
  [[nodiscard]] virtual Result<void> download_and_install(const updates::UpdateRecord& update) = 0;
};

// Prepares an installer from the update settings for the running version. Fails when there is
// no endpoint or the installed bundle cannot be located. Each run prepares its own installer,
// which first removes what runs stopped earlier (killed mid-install) left beside the bundle.
[[nodiscard]] Result<std::unique_ptr<UpdateInstaller>> prepare_update_installer(
    const updates::UpdaterSettings& settings, std::string_view running_version);

// Whether the system's package manager installed larkfold (and so owns its updates).
[[nodiscard]] bool installed_by_package_manager();

// Fixes the installed executable's path before anything can replace it; call at startup.
void remember_installed_executable();

// At every start, before anything else: finishes the last update once its version has shown its
// window (the previous version is dropped). Never rolls back: only the watcher of the new
// version's first start does (watch_first_start), so a second launch during that start hands its
// links over as any other does.
void check_last_update(const std::string& executable);

// Whether a restart of `executable` is the first start of a just-installed version, which the
// restart step then watches (watch_first_start).
[[nodiscard]] bool restart_needs_watch(const std::string& executable,
                                       std::string_view running_version);

// The restart step after an update, the only place that rolls back: runs the new `executable`
// and waits for it; when it ends without the new version having shown its window, and no instance
// of `application_id` runs (one that a later launch started, to which this start handed over),
// puts the previous version back and returns its executable to run instead, else nullopt with
// `status` set to the child's exit status.
[[nodiscard]] std::optional<std::string> watch_first_start(const std::string& executable,
                                                           const std::string& application_id,
                                                           int& status);

// Notes that the running version has shown its window once.
void confirm_window_shown(const std::string& executable, std::string_view running_version);

}  // namespace lrk::shell
