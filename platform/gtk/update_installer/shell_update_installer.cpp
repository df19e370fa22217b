#include "shell/update_installer.h"

#include <filesystem>
#include <string>

#include "core/updates/settings.h"
#include "gtk/update_installer/update_installer.h"

namespace lrk::shell {

namespace {

namespace fs = std::filesystem;

// The executable's path as it was when larkfold started: after an install the running image is
// no longer in the installed bundle, but the path still names the installed executable.
const Result<fs::path>& startup_executable() {
  static const Result<fs::path> path = update_installer::current_executable();
  return path;
}

class CurlUpdateInstaller final : public UpdateInstaller {
 public:
  explicit CurlUpdateInstaller(update_installer::UpdateInstaller installer)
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

Result<std::unique_ptr<UpdateInstaller>> prepare_update_installer(
    const nlohmann::json& settings, std::string_view running_version) {
  auto read = updates::read_updater_settings(settings);
  if (!read) return std::unexpected(read.error());
  const auto& executable = startup_executable();
  if (!executable) return std::unexpected(executable.error());
  auto installer = update_installer::UpdateInstaller::prepare(
      std::move(*read), std::string(running_version), *executable);
  if (!installer) return std::unexpected(installer.error());
  return std::make_unique<CurlUpdateInstaller>(std::move(*installer));
}

void remember_installed_executable() { (void)startup_executable(); }

}  // namespace lrk::shell
