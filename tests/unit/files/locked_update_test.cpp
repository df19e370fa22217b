#include "core/files/locked_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "temp_folder.h"

namespace lrk::files {
namespace {

namespace fs = std::filesystem;
using LockedUpdate = testing::TempFolder;

// Adds one line to the file's current text.
std::string add_line(const std::optional<std::string>& current, const std::string& line) {
  return current.value_or("") + line + "\n";
}

TEST_F(LockedUpdate, TwoProcessesWritingAtOnceKeepEachOthersChanges) {
  const fs::path file = dir_ / "config" / "permissions.json";
  constexpr int kChanges = 100;
  pid_t children[2] = {};
  for (int writer = 0; writer < 2; ++writer) {
    children[writer] = ::fork();
    ASSERT_GE(children[writer], 0);
    if (children[writer] == 0) {
      for (int n = 0; n < kChanges; ++n) {
        const std::string line = std::to_string(writer) + ":" + std::to_string(n);
        // While the other writer holds the lock the change waits here, as a caller keeps it.
        for (;;) {
          const auto result = update_file_locked(
              file, [&](const auto& current) { return add_line(current, line); });
          if (!result) std::_Exit(1);
          if (*result == UpdateOutcome::kWritten) break;
          std::this_thread::yield();
        }
      }
      std::_Exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(read(file));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.insert(line);
  EXPECT_EQ(seen.size(), 2u * kChanges);
}

TEST_F(LockedUpdate, StartsFromNothingAndMakesTheFolder) {
  const fs::path file = dir_ / "new" / "zoom.json";
  const auto written = update_file_locked(file, [](const auto& current) {
    EXPECT_EQ(current, std::nullopt);
    return std::string("{\"level\": 2}");
  });
  ASSERT_TRUE(written.has_value()) << written.error().text;
  EXPECT_EQ(*written, UpdateOutcome::kWritten);
  EXPECT_EQ(read(file), "{\"level\": 2}");
}

TEST_F(LockedUpdate, AHeldLockAnswersBusyAtOnceAndTouchesNothing) {
  const fs::path file = dir_ / "config" / "zoom.json";
  fs::create_directories(file.parent_path());
  write(file, "before");
  // Another open file description of the folder holds the lock, as another process would: the
  // attempt does not wait for it, and neither reads nor writes.
  const int holder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  bool asked = false;
  const auto make = [&](const auto&) {
    asked = true;
    return std::string("after");
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto busy = update_file_locked(file, make);
    ASSERT_TRUE(busy.has_value()) << busy.error().text;
    EXPECT_EQ(*busy, UpdateOutcome::kBusy);
  }
  EXPECT_FALSE(asked);
  EXPECT_EQ(read(file), "before");
  // A shared lock keeps the writer out too.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  EXPECT_EQ(update_file_locked(file, make), UpdateOutcome::kBusy);

  ASSERT_EQ(::flock(holder, LOCK_UN), 0);
  EXPECT_EQ(update_file_locked(file, make), UpdateOutcome::kWritten);
  EXPECT_TRUE(asked);
  EXPECT_EQ(read(file), "after");
  // The lock went with the change: the holder takes it again at once.
  EXPECT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  ::close(holder);
}

}  // namespace
}  // namespace lrk::files
