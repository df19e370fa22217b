// The bundle swap: the installed app survives every failure, and the privileged command takes
// hostile paths as plain arguments.
#include "gtk/update_installer/bundle_swap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "gtk/update_installer/privileged_move.h"

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;

// Maps each path under root, taken relative to root, to its file content. Folders map to an empty
// string, so comparing two snapshots compares both the tree's shape and its contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::ostringstream content;
    if (entry.is_regular_file()) content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    tree[fs::relative(entry.path(), root).string()] = content.str();
  }
  return tree;
}

// Returns the sorted names of the folder's direct children, used to show that no staging or backup
// folder is left beside the bundle.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class BundleSwap : public ::testing::Test {
 protected:
  // Each test gets a parent folder named by process id and test name. It holds a bundle with a
  // top-level file and a nested one, so a replacement must remove the whole old tree.
  void SetUp() override {
    parent_ = fs::temp_directory_path() /
              ("lrk-swap-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(parent_);
    bundle_ = parent_ / "larkfold";
    fs::create_directories(bundle_ / "share");
    std::ofstream(bundle_ / "larkfold") << "old";
    std::ofstream(bundle_ / "share" / "data") << "old data";
  }
  void TearDown() override { fs::remove_all(parent_); }

  // Passed as the privileged mover: a call records a test failure and returns an error, so these
  // tests pass only if replace_bundle finishes without privilege.
  static Result<void> no_privilege(const fs::path&, const fs::path&, const fs::path&) {
    ADD_FAILURE() << "privileged swap not expected";
    return fail("unexpected");
  }

  fs::path parent_;
  fs::path bundle_;
};

TEST_F(BundleSwap, ReplacesTheBundleAndCleansUp) {
  auto done = replace_bundle(
      bundle_,
      [](const fs::path& staging) -> Result<void> {
        // The staging folder's parent is already a canonical path.
        EXPECT_EQ(staging.parent_path(), fs::canonical(staging.parent_path()));
        std::ofstream(staging / "larkfold") << "new";
        return {};
      },
      no_privilege);
  ASSERT_TRUE(done) << done.error().text;
  // Only the filled file remains and the old share/data is gone, so the bundle is replaced, not
  // merged.
  EXPECT_EQ(snapshot(bundle_), (std::map<std::string, std::string>{{"larkfold", "new"}}));
  EXPECT_EQ(names_in(parent_), std::vector<std::string>{"larkfold"});
}

TEST_F(BundleSwap, FailedFillLeavesTheBundleUntouched) {
  const auto before = snapshot(bundle_);
  auto done = replace_bundle(
      bundle_,
      [](const fs::path& staging) -> Result<void> {
        std::ofstream(staging / "partial") << "x";
        return fail("the package is not a gzip-compressed tar archive");
      },
      no_privilege);
  ASSERT_FALSE(done);
  // The fill's error is returned unchanged.
  EXPECT_EQ(done.error().text, "the package is not a gzip-compressed tar archive");
  EXPECT_EQ(snapshot(bundle_), before);
  // The staging folder and its partial file are removed as well.
  EXPECT_EQ(names_in(parent_), std::vector<std::string>{"larkfold"});
}

TEST_F(BundleSwap, FailedMoveIntoPlacePutsTheOldBundleBack) {
  const auto before = snapshot(bundle_);
  // The staging folder vanishes after it was filled, so moving it into place fails after the
  // installed bundle was moved aside.
  auto done = replace_bundle(
      bundle_,
      [](const fs::path& staging) -> Result<void> {
        fs::remove_all(staging);
        return {};
      },
      no_privilege);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().text.starts_with("cannot move the new app into place: "));
  EXPECT_TRUE(done.error().text.ends_with("; the installed app was put back"));
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_EQ(names_in(parent_), std::vector<std::string>{"larkfold"});
}

TEST(InstalledBundle, FromTheExecutablePath) {
  // The bundle is the executable's folder, or on macOS the .app three levels up; a bare file name
  // yields no bundle.
  EXPECT_EQ(installed_bundle_of("/opt/larkfold/larkfold"), fs::path("/opt/larkfold"));
  EXPECT_EQ(installed_bundle_of("/Applications/Larkfold.app/Contents/MacOS/larkfold"),
            fs::path("/Applications/Larkfold.app"));
  EXPECT_FALSE(installed_bundle_of("larkfold"));
}

// The command that pkexec would run, run here as the current user.
TEST_F(BundleSwap, PrivilegedCommandTakesHostilePathsAsArguments) {
  // The folder name starts with -n and holds a command substitution, both kinds of quote mark,
  // backticks and a new line, any of which would act if pasted into shell text.
  const fs::path odd = parent_ / "-n $(touch pwned) 'x\" `id`\nend";
  fs::create_directories(odd / "larkfold");
  std::ofstream(odd / "larkfold" / "f") << "old";
  const fs::path staging = odd / "staging dir";
  fs::create_directories(staging);
  std::ofstream(staging / "f") << "new";
  const fs::path backup = odd / ".larkfold.backup-1";

  const auto argv = privileged_swap_command(odd / "larkfold", staging, backup);
  // argv starts with the shell, and the paths must reach it as separate arguments, not inside its
  // script text.
  ASSERT_EQ(argv[0], "/bin/sh");
  auto status = run_and_wait(argv);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(snapshot(odd / "larkfold"), (std::map<std::string, std::string>{{"f", "new"}}));
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_FALSE(fs::exists(staging));
  // Neither the working folder nor odd gained a file made by the substitution.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(odd / "pwned"));

  // Moving the new app into place fails: the installed one is put back (exit 4).
  status = run_and_wait(privileged_swap_command(odd / "larkfold", odd / "missing", backup));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 4);
  // The bundle still holds the new file from the first swap, which was put back after the failed
  // move.
  EXPECT_EQ(snapshot(odd / "larkfold"), (std::map<std::string, std::string>{{"f", "new"}}));
  EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
}  // namespace lrk::update_installer
