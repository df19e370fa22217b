// The kept previous bundle: dropped once the new version confirmed, put back only by the watcher
// of the first start.
#include "core/bundle/rollback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lrk::bundle {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Rollback : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = fs::temp_directory_path() /
              ("lrk-rollback-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(parent_);
    bundle_ = parent_ / "larkfold";
    fs::create_directories(bundle_);
    std::ofstream(bundle_ / "larkfold") << "new";
    const fs::path old = parent_ / "old";
    fs::create_directories(old);
    std::ofstream(old / "larkfold") << "old";
    ASSERT_TRUE(keep_previous_bundle(bundle_, old, {"0.3.0", "0.4.0"}));
  }
  void TearDown() override { fs::remove_all(parent_); }

  fs::path parent_;
  fs::path bundle_;
};

TEST_F(Rollback, ConfirmedUpdateDropsThePreviousBundle) {
  check_start(bundle_);  // the first start
  EXPECT_TRUE(fs::exists(previous_bundle_of(bundle_)));
  confirm_started(bundle_, "0.4.0");
  check_start(bundle_);
  EXPECT_FALSE(fs::exists(previous_bundle_of(bundle_)));
  EXPECT_EQ(read(bundle_ / "larkfold"), "new");
  EXPECT_FALSE(is_refused_version(bundle_, "0.4.0"));
}

TEST_F(Rollback, OnlyTheWatcherRollsBack) {
  // Starts of an unconfirmed new version (a second launch while the first is starting, starts
  // without a watcher) never roll back; the version confirms itself once its window shows.
  for (int start = 0; start < 3; ++start) check_start(bundle_);
  EXPECT_EQ(read(bundle_ / "larkfold"), "new");
  EXPECT_TRUE(fs::exists(previous_bundle_of(bundle_)));
  EXPECT_FALSE(is_refused_version(bundle_, "0.4.0"));
  confirm_started(bundle_, "0.3.0");  // not the new version: no confirmation
  EXPECT_TRUE(fs::exists(previous_bundle_of(bundle_)));
  // The watcher's child ended before the window showed: the watcher still rolls back.
  EXPECT_EQ(check_after_first_run(bundle_), StartCheck::kRolledBack);
  EXPECT_EQ(read(bundle_ / "larkfold"), "old");
  EXPECT_FALSE(fs::exists(previous_bundle_of(bundle_)));
}

TEST_F(Rollback, FirstRunEndingUnconfirmedRollsBack) {
  EXPECT_EQ(check_after_first_run(bundle_), StartCheck::kRolledBack);
  EXPECT_EQ(read(bundle_ / "larkfold"), "old");
  EXPECT_TRUE(is_refused_version(bundle_, "0.4.0"));
  EXPECT_FALSE(is_refused_version(bundle_, "0.4.1"));
  // A confirmed first run stays.
  const fs::path old = parent_ / "old";
  fs::create_directories(old);
  ASSERT_TRUE(keep_previous_bundle(bundle_, old, {"0.3.0", "0.4.1"}));
  confirm_started(bundle_, "0.4.1");
  EXPECT_EQ(check_after_first_run(bundle_), StartCheck::kContinue);
  EXPECT_FALSE(fs::exists(previous_bundle_of(bundle_)));
}

}  // namespace
}  // namespace lrk::bundle
