#pragma once
// A release that cannot start rolls itself back. After an update the previous bundle is kept
// beside the new one, with a one-line record "OLD NEW". The new version, once its window has been
// shown, writes a one-line marker naming itself. Only the watcher of the new version's first start
// (the restart step) rolls back: when the process it started ends before that marker exists, it
// puts the previous bundle back and that version is never offered again. Any other start of the
// new version, such as a second launch that hands its links to the first, changes nothing; a
// first start without a watcher (one that was killed, or a start by the user after "later")
// simply confirms itself once its window shows.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::bundle {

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

// At every start: a confirmed update drops the previous bundle. Never rolls back.
void check_start(const std::filesystem::path& bundle);

// After the restart step's child (the new version) ended: rolls back when it never confirmed.
[[nodiscard]] StartCheck check_after_first_run(const std::filesystem::path& bundle);

// Called by the running version once its window has been shown: when it is the new version of
// the last update, notes it (a one-line marker) and drops the previous bundle.
void confirm_started(const std::filesystem::path& bundle, std::string_view running_version);

// Versions that were rolled back once: never offered again.
[[nodiscard]] bool is_refused_version(const std::filesystem::path& bundle,
                                      std::string_view version);

}  // namespace lrk::bundle
