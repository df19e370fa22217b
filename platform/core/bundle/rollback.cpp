/*
 * Keeps the replaced bundle as a hidden ".previous" folder beside the installed one, with a record
 * line naming both versions. confirm_started writes a ".started" marker holding the running
 * version and drops the previous bundle. check_after_first_run rolls back when a record is pending
 * and the marker does not match its new version. Each rolled-back version is appended to a
 * refused-versions file in the restored bundle, which is_refused_version reads.
 */
#include "core/bundle/rollback.h"

#include <fcntl.h>
#include <stdio.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lrk::bundle {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordName = ".larkfold-rollback";
constexpr const char* kRefusedName = ".larkfold-refused-versions";

// The marker lies beside the bundle, so exchanging bundle folders does not move it; roll_back
// removes it explicitly.
fs::path started_marker_of(const fs::path& bundle) {
  return bundle.parent_path() / ("." + bundle.filename().string() + ".started");
}

std::optional<std::string> first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

bool write_line(const fs::path& path, std::string_view line, std::ios::openmode mode) {
  std::ofstream out(path, mode);
  out << line << '\n';
  return static_cast<bool>(out.flush());
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Puts the previous bundle back, drops the failed one and refuses its version from now on.
StartCheck roll_back(const fs::path& bundle, const RollbackRecord& record) {
  const fs::path previous = previous_bundle_of(bundle);
  // One atomic exchange puts the previous bundle in place and the failed one at the previous path,
  // which is removed below.
  if (renameat2(AT_FDCWD, previous.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) != 0) {
    std::error_code ec;
    // Without the exchange, two renames: the failed bundle goes to "….previous.failed", then the
    // previous one into place; when either fails, the error is logged and start goes on.
    fs::rename(bundle, previous.string() + ".failed", ec);
    if (ec || (fs::rename(previous, bundle, ec), ec)) {
      std::fprintf(stderr, "[updater] could not roll back to %s: %s\n",
                   record.previous_version.c_str(), ec.message().c_str());
      return StartCheck::kContinue;
    }
    remove_quietly(previous.string() + ".failed");
  }
  remove_quietly(previous);  // now the failed bundle
  remove_quietly(bundle / kRecordName);
  remove_quietly(started_marker_of(bundle));
  (void)write_line(bundle / kRefusedName, record.new_version, std::ios::app);
  std::fprintf(stderr, "[updater] rolled back to %s: %s did not start\n",
               record.previous_version.c_str(), record.new_version.c_str());
  return StartCheck::kRolledBack;
}

// The update was confirmed: the previous bundle is no longer needed.
bool drop_if_confirmed(const fs::path& bundle, const RollbackRecord& record) {
  // A missing marker gives nullopt, which never equals the version, so the update counts as
  // unconfirmed.
  if (first_line(started_marker_of(bundle)) != record.new_version) return false;
  remove_quietly(previous_bundle_of(bundle));
  remove_quietly(started_marker_of(bundle));
  return true;
}

}  // namespace

fs::path previous_bundle_of(const fs::path& bundle) {
  return bundle.parent_path() / ("." + bundle.filename().string() + ".previous");
}

Result<void> keep_previous_bundle(const fs::path& bundle, const fs::path& old_bundle,
                                  const RollbackRecord& record) {
  const fs::path previous = previous_bundle_of(bundle);
  remove_quietly(previous);
  remove_quietly(started_marker_of(bundle));
  std::error_code ec;
  fs::rename(old_bundle, previous, ec);
  if (ec) return fail("cannot keep the previous app: " + ec.message());
  // The record lives inside the kept bundle, so it disappears together with that folder.
  if (!write_line(previous / kRecordName, record.previous_version + " " + record.new_version,
                  std::ios::trunc))
    return fail("cannot write the previous app's record");
  return {};
}

std::optional<RollbackRecord> pending_rollback(const fs::path& bundle) {
  auto line = first_line(previous_bundle_of(bundle) / kRecordName);
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  RollbackRecord record;
  // Both versions are whitespace-separated words on the first line; fewer than two means no
  // pending rollback.
  if (!(in >> record.previous_version >> record.new_version)) return std::nullopt;
  return record;
}

void check_start(const fs::path& bundle) {
  if (auto record = pending_rollback(bundle)) (void)drop_if_confirmed(bundle, *record);
}

StartCheck check_after_first_run(const fs::path& bundle) {
  auto record = pending_rollback(bundle);
  // No record means nothing is pending; a marker matching the new version means the update
  // started, so the previous bundle is dropped.
  if (!record || drop_if_confirmed(bundle, *record)) return StartCheck::kContinue;
  return roll_back(bundle, *record);
}

void confirm_started(const fs::path& bundle, std::string_view running_version) {
  auto record = pending_rollback(bundle);
  // Any other running version, such as a restored previous one, writes no marker.
  if (!record || record->new_version != running_version) return;
  if (!write_line(started_marker_of(bundle), running_version, std::ios::trunc)) {
    std::fprintf(stderr, "[updater] could not note that %.*s started\n",
                 static_cast<int>(running_version.size()), running_version.data());
    return;
  }
  // The window has been shown: the previous version is no longer needed.
  (void)drop_if_confirmed(bundle, *record);
}

bool is_refused_version(const fs::path& bundle, std::string_view version) {
  std::ifstream in(bundle / kRefusedName);
  std::string line;
  // A missing file yields no lines, so no version counts as refused.
  while (std::getline(in, line))
    if (line == version) return true;
  return false;
}

}  // namespace lrk::bundle
