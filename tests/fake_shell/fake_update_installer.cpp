// The update installer of the recording shell: preparing, checking and installing are recorded,
// with the outcomes the test scripted.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "fake_shell.h"
#include "recording.h"
#include "shell/update_installer.h"

namespace lrk::fake_shell {

namespace {

// The script that the next prepared installer copies. It has its own lock, since tests and tasks
// may touch it from different threads.
struct Updates {
  std::mutex lock;
  UpdateScript script;
};

Updates& updates() {
  static Updates u;
  return u;
}

UpdateScript current_script() {
  const std::lock_guard held(updates().lock);
  return updates().script;
}

// Holds the copy of the script taken when it was prepared, so a later script_updates does not
// change its answers.
class ScriptedInstaller final : public shell::UpdateInstaller {
 public:
  explicit ScriptedInstaller(UpdateScript script) : script_(std::move(script)) {}

  Result<std::optional<lrk::updates::UpdateRecord>> check() override {
    // The call is logged first, and only a test-set failure of "check" replaces the scripted
    // answer.
    if (auto asked = record("", "check"); !asked) return std::unexpected(asked.error());
    return script_.checked;
  }

  Result<void> download_and_install(const lrk::updates::UpdateRecord& update) override {
    if (auto asked = record("", "download_and_install " + update.version); !asked) return asked;
    return script_.installed;
  }

 private:
  UpdateScript script_;
};

}  // namespace

void script_updates(UpdateScript script) {
  const std::lock_guard held(updates().lock);
  updates().script = std::move(script);
}

// An empty script: not package managed, check finds no update, and installing succeeds.
void reset_updates() {
  script_updates({});
}

}  // namespace lrk::fake_shell

namespace lrk::shell {

Result<std::unique_ptr<UpdateInstaller>> prepare_update_installer(
    const updates::UpdaterSettings&, std::string_view running_version) {
  if (auto asked =
          fake_shell::record("", "prepare_update_installer " + std::string(running_version));
      !asked) {
    return std::unexpected(asked.error());
  }
  // Only reached once the preparation is recorded without failing.
  return std::make_unique<fake_shell::ScriptedInstaller>(fake_shell::current_script());
}

// Read afresh on each call and never recorded.
bool installed_by_package_manager() {
  return fake_shell::current_script().package_managed;
}

void remember_installed_executable() {
  (void)fake_shell::record("", "remember_installed_executable");
}

}  // namespace lrk::shell
