#include "gtk/browser/locked_saves.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/locked_update.h"
#include "core/guarded.h"
#include "core/program_state.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/source_id.h"

namespace lrk::gtk::browser {

namespace {

// Retries start soon (a holder that keeps to one read and one write is done by then) and slow
// down to once a second for a holder that keeps the lock.
constexpr guint kFirstRetryMs = 20;
constexpr guint kLongestRetryMs = 1000;
// At the application's end: a few more tries, at most about a second in all.
constexpr int kLastTries = 20;
constexpr auto kLastTryPause = std::chrono::milliseconds(50);

struct Waiting {
  std::map<std::filesystem::path, std::vector<FileUpdate>> changes;  // per file, oldest first
  SourceId timer;
  guint delay_ms = kFirstRetryMs;
  bool watching_shutdown = false;
};

Waiting& waiting() {
  return program_state<Waiting>();
}

// Makes `changes` to `path` in one locked update, oldest first. kBusy leaves them to wait.
Result<files::UpdateOutcome> make_changes(const std::filesystem::path& path,
                                          const std::vector<FileUpdate>& changes) {
  return files::update_file_locked(path, [&](const std::optional<std::string>& current) {
    std::optional<std::string> text = current;
    for (const auto& change : changes) text = change(text);
    return text.value_or(std::string());
  });
}

// Tries the changes that wait for `path` (at least one does). They stop waiting unless the lock
// is busy: true when they were made, or failed and were dropped with a line.
bool try_changes_of(const std::filesystem::path& path) {
  auto& changes = waiting().changes;
  const auto found = changes.find(path);
  Result<files::UpdateOutcome> made = files::UpdateOutcome::kWritten;
  try {
    made = make_changes(path, found->second);
  } catch (...) {
    changes.erase(found);  // a change that throws would throw again: it waits no longer
    throw;
  }
  if (made && *made == files::UpdateOutcome::kBusy) return false;
  if (!made) {
    std::fprintf(stderr, "[browser] could not save %s: %s\n", path.c_str(),
                 made.error().text.c_str());
  }
  changes.erase(found);
  return true;
}

// Tries every waiting file once; true when none is left waiting.
bool try_waiting_changes() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : waiting().changes) paths.push_back(entry.first);
  bool all_made = true;
  for (const auto& path : paths) all_made = try_changes_of(path) && all_made;
  return all_made;
}

void retry_waiting_changes();

void schedule_retry() {
  Waiting& state = waiting();
  if (!state.timer.held()) {
    state.timer = after(std::chrono::milliseconds(state.delay_ms),
                        {"[browser]", "retrying the waiting changes"}, retry_waiting_changes);
  }
}

void retry_waiting_changes() {
  Waiting& state = waiting();
  state.timer.ran();
  guarded("[browser]", "saving a waiting change", [] { try_waiting_changes(); });
  if (state.changes.empty()) {
    state.delay_ms = kFirstRetryMs;
  } else {
    state.delay_ms = std::min(state.delay_ms * 2, kLongestRetryMs);
    schedule_retry();
  }
}

// The application ends: what still waits gets a last few tries, then is given up, with a line
// for each file.
void on_shutdown(GApplication* /*unused*/) {
  Waiting& state = waiting();
  state.timer.reset();
  for (int attempt = 0; attempt < kLastTries && !try_waiting_changes(); ++attempt) {
    std::this_thread::sleep_for(kLastTryPause);
  }
  for (const auto& [path, changes] : state.changes) {
    std::fprintf(stderr,
                 "[browser] could not save %s: another process kept the lock on its folder\n",
                 path.c_str());
  }
  state.changes.clear();
}

void watch_shutdown() {
  Waiting& state = waiting();
  if (state.watching_shutdown) return;
  if (GApplication* app = g_application_get_default()) {
    connect(app, "shutdown", {"[browser]", "saving the waiting changes at exit"}, on_shutdown);
    state.watching_shutdown = true;
  }
}

}  // namespace

void save_locked(const std::filesystem::path& path, FileUpdate update) {
  auto& changes = waiting().changes[path];
  const bool first_wait = changes.empty();
  changes.push_back(std::move(update));
  if (try_changes_of(path)) return;
  if (first_wait) {
    std::fprintf(stderr,
                 "[browser] saving %s waits: another process holds the lock on its folder\n",
                 path.c_str());
  }
  watch_shutdown();
  schedule_retry();
}

}  // namespace lrk::gtk::browser
