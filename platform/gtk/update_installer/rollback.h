#pragma once
// A release that cannot start rolls itself back. After an update the previous bundle is kept
// beside the new one, with a one-line record "OLD NEW". The new version, once its window has been
// shown, writes a one-line marker naming itself; until then, a new version that ends (or a second
// start of it) puts the previous bundle back and never offers that version again.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::update_installer {

struct RollbackRecord {
  std::string previous_version;
  std::string new_version;
};

// Where the previous bundle is kept: ".NAME.previous" beside the bundle.
[[nodiscard]] std::filesystem::path previous_bundle_of(const std::filesystem::path& bundle);

// Moves `old_bundle` (the bundle an update replaced) to the kept place, with its record.
[[nodiscard]] Result<void> keep_previous_bundle(const std::filesystem::path& bundle,
                                                const std::filesystem::path& old_bundle,
                                                const RollbackRecord& record);

// The record of the kept previous bundle, when there is one.
[[nodiscard]] std::optional<RollbackRecord> pending_rollback(const std::filesystem::path& bundle);

enum class StartCheck {
  kContinue,    // start as usual
  kRolledBack,  // the previous bundle is back in place: start its executable instead
};

// At every start of `running_version`: a confirmed update drops the previous bundle; the first
// start of an unconfirmed one notes the attempt; a second start of it rolls back.
[[nodiscard]] StartCheck check_start(const std::filesystem::path& bundle,
                                     std::string_view running_version);

// After the restart step's child (the new version) ended: rolls back when it never confirmed.
[[nodiscard]] StartCheck check_after_first_run(const std::filesystem::path& bundle);

// Written by the running version once its window has been shown.
void confirm_started(const std::filesystem::path& bundle, std::string_view running_version);

// Versions that were rolled back once: never offered again.
[[nodiscard]] bool is_refused_version(const std::filesystem::path& bundle,
                                      std::string_view version);

}  // namespace lrk::update_installer
