// The kept previous bundle: confirmed, attempted once, rolled back on the second try.
#include "gtk/update_installer/rollback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;

// Reads in text mode; it is used only for the one-word files that tell the new bundle from the
// old.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Rollback : public ::testing::Test {
 protected:
  // Each test gets its own directory named by process id and test name, and remove_all first
  // clears anything an earlier crashed run left behind.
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
    // The bundle holds "new" and old holds "old", so reading bundle_/larkfold later shows which
    // one is in place; the tests treat 0.4.0 as the installed version and 0.3.0 as the kept one.
    ASSERT_TRUE(keep_previous_bundle(bundle_, old, {"0.3.0", "0.4.0"}));
  }
  void TearDown() override { fs::remove_all(parent_); }

  fs::path parent_;
  fs::path bundle_;
};

TEST_F(Rollback, ConfirmedUpdateDropsThePreviousBundle) {
  // The first start of 0.4.0 is only noted. After confirm_started, the next check drops the kept
  // bundle and records no refusal.
  EXPECT_EQ(check_start(bundle_, "0.4.0"), StartCheck::kContinue);  // first start
  confirm_started(bundle_, "0.4.0");
  EXPECT_EQ(check_start(bundle_, "0.4.0"), StartCheck::kContinue);
  EXPECT_FALSE(fs::exists(previous_bundle_of(bundle_)));
  EXPECT_EQ(read(bundle_ / "larkfold"), "new");
  EXPECT_FALSE(is_refused_version(bundle_, "0.4.0"));
}

TEST_F(Rollback, SecondUnconfirmedStartPutsThePreviousBack) {
  struct Step {
    const char* what;
    std::string_view running;
    StartCheck expected;
  } steps[] = {
      {"another version's start changes nothing", "0.3.0", StartCheck::kContinue},
      {"the first start is noted", "0.4.0", StartCheck::kContinue},
      {"the second start rolls back", "0.4.0", StartCheck::kRolledBack},
      {"nothing is left to roll back", "0.3.0", StartCheck::kContinue},
  };
  // A start of a version other than 0.4.0 leaves the state alone. The second unconfirmed start of
  // 0.4.0 restores the old bundle and marks that exact version, and no other, as refused.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(check_start(bundle_, step.running), step.expected);
  }
  EXPECT_EQ(read(bundle_ / "larkfold"), "old");
  EXPECT_FALSE(fs::exists(previous_bundle_of(bundle_)));
  EXPECT_TRUE(is_refused_version(bundle_, "0.4.0"));
  EXPECT_FALSE(is_refused_version(bundle_, "0.4.1"));
}

TEST_F(Rollback, FirstRunEndingUnconfirmedRollsBack) {
  // check_after_first_run rolls back when the first run ended without confirm_started.
  EXPECT_EQ(check_after_first_run(bundle_), StartCheck::kRolledBack);
  EXPECT_EQ(read(bundle_ / "larkfold"), "old");
  EXPECT_TRUE(is_refused_version(bundle_, "0.4.0"));
  // A confirmed first run stays.
  const fs::path old = parent_ / "old";
  fs::create_directories(old);
  ASSERT_TRUE(keep_previous_bundle(bundle_, old, {"0.3.0", "0.4.1"}));
  confirm_started(bundle_, "0.4.1");
  EXPECT_EQ(check_after_first_run(bundle_), StartCheck::kContinue);
  EXPECT_FALSE(fs::exists(previous_bundle_of(bundle_)));
}

}  // namespace
}  // namespace lrk::update_installer
