// The bundle swap: the installed app survives every failure and a kill at every step, only a
// marked bundle is replaced.
#include "core/bundle/bundle_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace lrk::bundle {
namespace {

namespace fs = std::filesystem;

// Maps each path under root, taken relative to root, to its bytes, with folders and other
// non-regular entries mapped to an empty string. Comparing two snapshots therefore checks both the
// set of names and every file's content: for the old bundle, "share" maps to "" and "share/data"
// maps to "old data".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::ostringstream content;
    if (entry.is_regular_file()) content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    tree[fs::relative(entry.path(), root).string()] = content.str();
  }
  return tree;
}

// Lists only the direct children of the folder, sorted, so the result can be compared with a
// literal vector whatever order the directory yields. The tests use it to show that no staging or
// set-aside folder is left beside the bundle.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class BundleSwap : public ::testing::Test {
 protected:
  // The parent folder is named by pid and test name, so separate runs and separate tests never
  // share one. remove_all clears whatever an earlier killed run left there. The bundle lives at
  // parent/larkfold.
  void SetUp() override {
    parent_ = fs::temp_directory_path() /
              ("lrk-swap-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(parent_);
    bundle_ = parent_ / "larkfold";
    make_old_bundle();
  }
  // The old bundle has an executable, a nested data file and the marker as a regular file;
  // replace_bundle refuses a folder without that marker.
  void make_old_bundle() {
    fs::create_directories(bundle_ / "share");
    std::ofstream(bundle_ / "larkfold") << "old";
    std::ofstream(bundle_ / "share" / "data") << "old data";
    std::ofstream(bundle_ / ".larkfold-bundle") << "app.larkfold.desktop\n";
  }
  void TearDown() override { fs::remove_all(parent_); }

  // Passed as the privileged fallback. Plain renames work in the temporary folder, so any call
  // records a test failure and returns an error.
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
      [](const Staging& staging) -> Result<void> {
        // The staging folder is handed over as a canonical path, and the staging bundle sits
        // directly inside it: one parent_path up from the bundle is the folder, two up is the
        // folder's parent.
        EXPECT_EQ(staging.folder, fs::canonical(staging.folder));
        EXPECT_EQ(staging.folder.parent_path(),
                  fs::canonical(staging.bundle).parent_path().parent_path());
        std::ofstream(staging.bundle / "larkfold") << "new";
        return {};
      },
      no_privilege);
  // The new bundle was filled without a marker and without share/data. The expected tree shows
  // that the marker is carried over from the installed bundle, while the old bundle's other files
  // are not.
  ASSERT_TRUE(done) << done.error().text;
  // A package without the marker gets the installed bundle's.
  EXPECT_EQ(snapshot(bundle_),
            (std::map<std::string, std::string>{{"larkfold", "new"},
                                                {".larkfold-bundle", "app.larkfold.desktop\n"}}));
  // Only "larkfold" remains beside the bundle, so both the staging folder and the set-aside old
  // bundle were removed.
  EXPECT_EQ(names_in(parent_), std::vector<std::string>{"larkfold"});
}

TEST_F(BundleSwap, FailedFillLeavesTheBundleUntouched) {
  const auto before = snapshot(bundle_);
  auto done = replace_bundle(
      bundle_,
      [](const Staging& staging) -> Result<void> {
        std::ofstream(staging.bundle / "partial") << "x";
        // The fill writes a partial file and then fails. The error text must reach the caller
        // unchanged, and the staging folder must go with the partial file in it.
        return fail("the package is not a gzip-compressed tar archive");
      },
      no_privilege);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, "the package is not a gzip-compressed tar archive");
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_EQ(names_in(parent_), std::vector<std::string>{"larkfold"});
}

TEST_F(BundleSwap, FailedMoveIntoPlacePutsTheOldBundleBack) {
  const auto before = snapshot(bundle_);
  // The staging folder vanishes once the installed bundle is aside, so moving it into place fails.
  fs::path staged;
  auto done = replace_bundle(bundle_,
                             [&staged](const Staging& staging) -> Result<void> {
                               staged = staging.bundle;
                               std::ofstream(staging.bundle / "larkfold") << "new";
                               return {};
                             },
                             no_privilege,
                             {.method = SwapMethod::kTwoRenames,
                              .on_step =
                                  [&staged](SwapStep step) {
                                    // kTwoRenames is forced so that the kBundleMovedAside step
                                    // exists. Deleting the staged bundle at that moment makes the
                                    // second rename fail while the installed bundle is set aside.
                                    if (step == SwapStep::kBundleMovedAside) fs::remove_all(staged);
                                  },
                              .keep_old = {}});
  ASSERT_FALSE(done);
  // Only the prefix and suffix are checked, because the middle carries the underlying file system
  // error.
  EXPECT_TRUE(done.error().text.starts_with("cannot move the new app into place: "));
  EXPECT_TRUE(done.error().text.ends_with("; the installed app was put back"));
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_EQ(names_in(parent_), std::vector<std::string>{"larkfold"});
}

// The bundle is the executable's folder, unless that folder's last two components are exactly
// Contents and MacOS; then it is the folder two levels above, the .app. The last row shows that a
// pair sitting directly under the root is not stepped over.
TEST(InstalledBundle, FromTheExecutablePath) {
  const std::pair<const char*, const char*> rows[] = {
      {"/opt/larkfold/larkfold", "/opt/larkfold"},
      {"/Applications/Larkfold.app/Contents/MacOS/larkfold", "/Applications/Larkfold.app"},
      // "Contents/MacOS" counts only as the last two folders, never as a substring.
      {"/opt/Contents/MacOSX-apps/larkfold/larkfold", "/opt/Contents/MacOSX-apps/larkfold"},
      {"/opt/MyContents/MacOS/larkfold", "/opt/MyContents/MacOS"},
      {"/opt/app/Contents/MacOS/bin/larkfold", "/opt/app/Contents/MacOS/bin"},
      {"/Contents/MacOS/larkfold", "/Contents/MacOS"},
  };
  for (const auto& [executable, bundle] : rows) {
    auto found = installed_bundle_of(executable);
    ASSERT_TRUE(found) << executable;
    EXPECT_EQ(*found, fs::path(bundle)) << executable;
  }
  // A bare name has no folder to take, so the lookup fails.
  EXPECT_FALSE(installed_bundle_of("larkfold"));
}

// Only a folder carrying the marker as a regular file is replaced; anything else fails with the
// clear line before anything is created.
TEST_F(BundleSwap, OnlyAMarkedBundleIsReplaced) {
  // There are three ways to spoil the marker: remove it, replace it with a link to a regular file,
  // or replace it with a folder.
  auto unmarked = [](const fs::path& bundle) { fs::remove(bundle / ".larkfold-bundle"); };
  auto marker_link = [](const fs::path& bundle) {
    fs::remove(bundle / ".larkfold-bundle");
    std::ofstream(bundle / "elsewhere") << "x";
    fs::create_symlink("elsewhere", bundle / ".larkfold-bundle");
  };
  auto marker_folder = [](const fs::path& bundle) {
    fs::remove(bundle / ".larkfold-bundle");
    fs::create_directory(bundle / ".larkfold-bundle");
  };
  // The unary plus turns each captureless lambda into a function pointer, so the braced list has
  // one element type.
  for (const auto& spoil : {+unmarked, +marker_link, +marker_folder}) {
    spoil(bundle_);
    // A file beside the bundle, plus a snapshot of the whole parent, shows that nothing beside the
    // bundle is touched or created.
    std::ofstream(parent_ / "other-tool") << "keep";
    const auto before = snapshot(parent_);
    bool filled = false;
    auto done = replace_bundle(
        bundle_,
        [&filled](const Staging&) -> Result<void> {
          filled = true;
          return {};
        },
        no_privilege);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().text.starts_with("larkfold is not installed as a bundle here; "))
        << done.error().text;
    // The fill callback never ran, so the marker check comes before anything is staged.
    EXPECT_FALSE(filled);
    EXPECT_EQ(snapshot(parent_), before);
    // Each spoil damages bundle_, so the fixture is rebuilt from scratch before the next round.
    TearDown();
    SetUp();
  }
}

// The installer stopped by SIGKILL at every step: a complete bundle (old or new) is in place, or,
// in the one gap of the two-rename fallback, is put back by the next start, which also removes
// every folder the stopped run left.
TEST_F(BundleSwap, KillAtEveryStepLeavesARunnableBundle) {
  std::ofstream(parent_ / "other-tool") << "keep";
  const auto old_tree = snapshot(bundle_);
  std::map<std::string, std::string> new_tree = {
      {"larkfold", "new"}, {"share", ""}, {"share/data", "new data"}, {".larkfold-bundle", "id\n"}};
  const auto names_before = names_in(parent_);
  for (SwapMethod method : {SwapMethod::kExchange, SwapMethod::kTwoRenames}) {
    for (SwapStep stop : {SwapStep::kStagingCreated, SwapStep::kStagingFilled,
                          SwapStep::kBundleMovedAside, SwapStep::kSwapped, SwapStep::kFinished}) {
      // The exchange has no set-aside step, so the hook would never fire there; the child would
      // then exit normally and fail the WIFSIGNALED check.
      if (method == SwapMethod::kExchange && stop == SwapStep::kBundleMovedAside) continue;
      SCOPED_TRACE(::testing::Message()
                   << "method " << static_cast<int>(method) << " step " << static_cast<int>(stop));
      // Forking lets SIGKILL end only the child, while the parent inspects the disk afterwards.
      // The child leaves through _exit, so the copied gtest state and static destructors do not
      // run in it.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto done = replace_bundle(
            bundle_,
            [](const Staging& staging) -> Result<void> {
              fs::create_directories(staging.bundle / "share");
              std::ofstream(staging.bundle / "larkfold") << "new";
              std::ofstream(staging.bundle / "share" / "data") << "new data";
              std::ofstream(staging.bundle / ".larkfold-bundle") << "id\n";
              return {};
            },
            [](const fs::path&, const fs::path&, const fs::path&) -> Result<void> {
              return fail("unexpected");
            },
            {.method = method,
             .on_step =
                 [stop](SwapStep step) {
                   // SIGKILL gives the child no chance to clean up, so the disk is left exactly as
                   // it was at this step.
                   if (step == stop) raise(SIGKILL);
                 },
             .keep_old = {}});
        _exit(done ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // A normal exit would mean the step was never reached, and the checks below would then test
      // nothing.
      ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not stopped at its step";

      // kBundleMovedAside is the one moment with no bundle at the path. Before kSwapped the old
      // tree is in place; from kSwapped on, the new one is.
      if (stop == SwapStep::kBundleMovedAside) {
        EXPECT_FALSE(fs::exists(bundle_));
      } else {
        const auto tree = snapshot(bundle_);
        const bool swapped = stop == SwapStep::kSwapped || stop == SwapStep::kFinished;
        EXPECT_EQ(tree, swapped ? new_tree : old_tree);
      }
      // This call stands for the next start. Afterwards the parent must hold only its earlier
      // names, and a complete bundle must be back, either old or new.
      remove_stale_update_folders(bundle_);
      EXPECT_EQ(names_in(parent_), names_before);
      const auto tree = snapshot(bundle_);
      EXPECT_TRUE(tree == old_tree || tree == new_tree);
      // Back to the old bundle for the next round.
      fs::remove_all(bundle_);
      make_old_bundle();
      ASSERT_EQ(snapshot(bundle_), old_tree);
    }
  }
}

// The exchange is one step: no moment without a bundle where the file system supports it.
TEST_F(BundleSwap, ExchangeNeverMovesTheBundleAside) {
  std::vector<SwapStep> steps;
  auto done = replace_bundle(
      bundle_,
      [](const Staging& staging) -> Result<void> {
        std::ofstream(staging.bundle / "larkfold") << "new";
        return {};
      },
      no_privilege,
      {.on_step = [&steps](SwapStep step) { steps.push_back(step); }, .keep_old = {}});
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(steps, (std::vector<SwapStep>{SwapStep::kStagingCreated, SwapStep::kStagingFilled,
                                          SwapStep::kSwapped, SwapStep::kFinished}));
}

// Folders of stopped runs go; a folder that a running install holds, and everything else, stay.
TEST_F(BundleSwap, StaleFoldersAreRemovedUnlessInUse) {
  // These are two update folders, a backup folder, a folder with another prefix and an unrelated
  // name. The expected listing shows that the unheld update folder and the backup are removed.
  for (const char* name : {".larkfold.update-a1b2c3", ".larkfold.update-held00",
                           ".larkfold.backup-0f0f0f0f0f0f", ".other.update-a1b2c3", "notes"}) {
    fs::create_directories(parent_ / name / "bundle");
    std::ofstream(parent_ / name / "bundle" / "f") << "x";
  }
  // An exclusive flock on the folder's descriptor stands for a running install. The lock is held
  // until after the cleanup call, so that folder must be kept.
  const int held = open((parent_ / ".larkfold.update-held00").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  remove_stale_update_folders(bundle_);
  close(held);
  EXPECT_EQ(names_in(parent_),
            (std::vector<std::string>{".larkfold.update-held00", ".other.update-a1b2c3", "larkfold",
                                      "notes"}));
}

}  // namespace
}  // namespace lrk::bundle
