#pragma once
// The update installer service: asks the update endpoints for a newer version, and downloads,
// verifies and installs its package in place of the installed bundle.
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/updates/update_record.h"

namespace lrk::shell {

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // An update record, nullopt when there is no newer version, or the failure.
  [[nodiscard]] virtual Result<std::optional<updates::UpdateRecord>> check() = 0;
  // Nothing touches the disk before the package's signature has verified.
  [[nodiscard]] virtual Result<void> download_and_install(const updates::UpdateRecord& update) = 0;
};

// Prepares an installer from the "updater" settings for the running version. Fails when there
// is no endpoint or the installed bundle cannot be located.
[[nodiscard]] Result<std::unique_ptr<UpdateInstaller>> prepare_update_installer(
    const nlohmann::json& settings, std::string_view running_version);

// Fixes the installed executable's path before anything can replace it; call at startup.
void remember_installed_executable();

}  // namespace lrk::shell
