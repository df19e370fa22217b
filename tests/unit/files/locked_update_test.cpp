#include "core/files/locked_update.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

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
        if (!update_file_locked(file,
                                [&](const auto& current) { return add_line(current, line); })) {
          std::_Exit(1);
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
  EXPECT_EQ(*written, "{\"level\": 2}");
  EXPECT_EQ(read(file), "{\"level\": 2}");
}

}  // namespace
}  // namespace lrk::files
