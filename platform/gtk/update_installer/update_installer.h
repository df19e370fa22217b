#pragma once
// The update installer: check the manifest endpoints, then download, verify and install a package.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/updates/settings.h"
#include "core/updates/target.h"
#include "core/updates/update_record.h"
#include "gtk/update_installer/http_client.h"

namespace lrk::update_installer {

// The running executable's path (from /proc/self/exe).
[[nodiscard]] Result<std::filesystem::path> current_executable();

class UpdateInstaller {
 public:
  // Fails when there is no endpoint or the installed bundle cannot be located from `executable`.
  [[nodiscard]] static Result<UpdateInstaller> prepare(updates::UpdaterSettings settings,
                                                       std::string current_version,
                                                       const std::filesystem::path& executable);

  // Asks the endpoints in order: an update record, nullopt for no update, or the failure.
  [[nodiscard]] Result<std::optional<updates::UpdateRecord>> check() const;

  // Downloads the package into memory, verifies its signature against the update-signing key and
  // only then unpacks it and swaps it in for the installed bundle.
  [[nodiscard]] Result<void> download_and_install(
      const updates::UpdateRecord& update, const ChunkCallback& on_chunk = {},
      const std::function<void()>& on_finished = {}) const;

  [[nodiscard]] const std::filesystem::path& bundle() const { return bundle_; }
  [[nodiscard]] std::string user_agent() const;

 private:
  UpdateInstaller(updates::UpdaterSettings settings, updates::Target target,
                  std::filesystem::path bundle)
      : settings_(std::move(settings)), target_(std::move(target)), bundle_(std::move(bundle)) {}

  updates::UpdaterSettings settings_;
  updates::Target target_;
  std::filesystem::path bundle_;
};

}  // namespace lrk::update_installer
