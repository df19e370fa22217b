/*
 * Tests check that write_file_atomically creates missing parent folders and replaces a file whole.
 * When it fails, or its process is killed mid-save, the old content must survive and no stray file
 * may remain beside the target. They also check that config_folder derives the settings folder
 * from XDG_CONFIG_HOME or HOME. The Folder fixture works in a per-test folder from TempFolder, and
 * Env sets an environment variable for one scope and restores it afterwards.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../files/temp_folder.h"
#include "core/files/atomic_write.h"
#include "core/files/config_folder.h"

namespace lrk::files {
namespace {

namespace fs = std::filesystem;

// The folder may have lost its write bit in a test: it gets it back before it goes.
class Folder : public testing::TempFolder {
 protected:
  void TearDown() override {
    std::error_code ec;
    // Errors are ignored because the folder may already be gone; the base TearDown needs the write
    // bit back to delete the folder's contents.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    TempFolder::TearDown();
  }
  // Everything in the folder besides `keep`.
  std::vector<std::string> others(const fs::path& folder, const std::string& keep) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() != keep) names.push_back(entry.path().filename());
    }
    return names;
  }
};

TEST_F(Folder, CreatesFoldersThenReplacesTheFileWhole) {
  const fs::path file = dir_ / "a" / "b" / ".window-state.json";
  // The first content is longer than the second, so a write that overwrote in place without
  // truncating would leave a tail and fail the next check.
  ASSERT_TRUE(write_file_atomically(file, "first, and longer than the second"));
  EXPECT_EQ(read(file), "first, and longer than the second");
  ASSERT_TRUE(write_file_atomically(file, "second"));
  EXPECT_EQ(read(file), "second");
  // Any entry beside the target means a temporary file was left behind.
  EXPECT_TRUE(others(file.parent_path(), file.filename()).empty()) << "no temporary file left";
}

TEST_F(Folder, AFailedWriteLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const fs::path file = dir_ / "state.json";
  ASSERT_TRUE(write_file_atomically(file, "old"));
  // With the write bit gone, no new file can be created in the folder, so the save must fail
  // without touching the target.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  auto written = write_file_atomically(file, "new");
  // Write access comes back before the assertions, so the final read works and the fixture can
  // clean up even if an assertion stops the test.
  fs::permissions(dir_, fs::perms::owner_all);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find(dir_.string()), std::string::npos) << written.error().text;
  EXPECT_EQ(read(file), "old");
}

TEST_F(Folder, AFolderInTheWayIsAnError) {
  const fs::path file = dir_ / "state.json";
  // A directory where the file should be must make the save fail, leave the directory as it was
  // and leave no temporary file behind.
  fs::create_directory(file);
  EXPECT_FALSE(write_file_atomically(file, "new"));
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_TRUE(others(dir_, "state.json").empty()) << "the temporary file is removed";
}

TEST_F(Folder, AProcessKilledDuringTheSaveLeavesTheOldFileWhole) {
  const fs::path file = dir_ / ".window-state.json";
  const std::string old = "{\n  \"main\": {}\n}";
  ASSERT_TRUE(write_file_atomically(file, old));
  // A large content keeps the child writing long enough to be killed in the middle.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 128 MiB keeps the child busy long enough; _Exit ends the forked copy without running exit
    // handlers or the test framework's shutdown.
    const std::string big(128u * 1024 * 1024, 'x');
    (void)write_file_atomically(file, big);
    std::_Exit(0);
  }
  // Wait until the temporary file has content, then kill the writer.
  bool writing = false;
  // Polls up to 2000 times, 5 ms apart (about 10 seconds), for any entry other than the target
  // that has content.
  for (int i = 0; i < 2000 && !writing; ++i) {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::error_code ec;
      // The !ec check matters: on error file_size returns static_cast<uintmax_t>(-1), which is
      // above zero, so a vanished entry would otherwise count as writing.
      if (entry.path() != file && fs::file_size(entry.path(), ec) > 0 && !ec) writing = true;
    }
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(writing) << "the child never started writing";
  // A normal exit would mean the write completed and nothing was interrupted, so the check below
  // would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished before it was killed";
  EXPECT_EQ(read(file), old);
  // The next save still replaces it.
  ASSERT_TRUE(write_file_atomically(file, "next"));
  EXPECT_EQ(read(file), "next");
}

// Sets or clears one environment variable, and on destruction restores the earlier value or unsets
// it again. name_ is kept only as a pointer, so the name must outlive the object.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ConfigFolder, FromXdgConfigHomeOrHome) {
  // An absolute XDG_CONFIG_HOME is used as is; an unset, empty or relative one falls back to HOME
  // plus ".config"; a relative or unset HOME, or an empty bundle name, gives no folder.
  const struct {
    const char* xdg;
    const char* home;
    const char* bundle;
    std::optional<std::string> folder;
  } cases[] = {
      {"/x/config", "/home/u", "app.larkfold.desktop", "/x/config/app.larkfold.desktop"},
      {nullptr, "/home/u", "app.larkfold.desktop", "/home/u/.config/app.larkfold.desktop"},
      {"", "/home/u", "app.larkfold.desktop", "/home/u/.config/app.larkfold.desktop"},
      {"relative/config", "/home/u", "app.larkfold.desktop",
       "/home/u/.config/app.larkfold.desktop"},
      {nullptr, "relative", "app.larkfold.desktop", std::nullopt},
      {nullptr, nullptr, "app.larkfold.desktop", std::nullopt},
      {"/x/config", "/home/u", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both Env objects are destroyed at the end of each iteration, so every case starts from the
    // outer environment.
    Env xdg("XDG_CONFIG_HOME", c.xdg);
    Env home("HOME", c.home);
    const auto folder = config_folder(c.bundle);
    EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace lrk::files
