/*
 * Tests a folder created inside a given folder with a ".larkfold-" name and mode 0700, which is
 * removed with everything in it when its last owner goes. move_out moves a regular file out under
 * a name offered by a chooser, asking again while that name is taken and never replacing anything.
 * has_entry reports names without following links. The fixture's dir_, write and read do the file
 * work.
 */
#include "core/files/private_folder.h"

#include <sys/stat.h>

#include <algorithm>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace lrk::files {
namespace {

namespace fs = std::filesystem;
using PrivateFolderTest = testing::TempFolder;

// Returns the sorted direct names, so the result can be compared with a literal list.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PrivateFolderTest, HasEntryCountsEveryKindAndFollowsNoLink) {
  write(dir_ / "file", "x");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  fs::create_symlink(dir_ / "file", dir_ / "link");
  // A dangling link counts as an entry, while its missing target "nowhere" does not, so existence
  // is checked on the name itself.
  for (const char* name : {"file", "folder", "dangling", "link"}) {
    EXPECT_TRUE(has_entry(dir_, name)) << name;
  }
  EXPECT_FALSE(has_entry(dir_, "nowhere"));
}

TEST_F(PrivateFolderTest, IsNewAndOwnedAndGoesWithEverythingInIt) {
  write(dir_ / "users-file", "keep me");
  fs::path path;
  {
    auto folder = PrivateFolder::create(dir_);
    ASSERT_TRUE(folder.has_value()) << folder.error().text;
    path = folder->path();
    EXPECT_EQ(path.parent_path(), dir_);
    EXPECT_TRUE(path.filename().string().starts_with(".larkfold-")) << path;
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // lstat makes sure the path is itself a folder and not a link to one. The mode must be exactly
    // 0700, with no extra bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // What the engine leaves, and what someone else plants.
    write(path / "report.pdf.wkdownload", "partial");
    write(path / "report.pdf~", "backup");
    // A link inside the folder points to the user's file. Removing the folder takes the link but
    // leaves the target, which the final checks confirm.
    fs::create_symlink(dir_ / "users-file", path / "link");
    fs::create_directories(path / "a" / "b");
    write(path / "a" / "b" / "deep", "x");
    // After the move, the folder still exists until the scope ends. Then it is gone, and only the
    // user's file remains.
    auto moved = std::move(*folder);  // the folder goes with its last owner
    EXPECT_EQ(moved.path(), path);
  }
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"users-file"});
  EXPECT_EQ(read(dir_ / "users-file"), "keep me");
}

TEST_F(PrivateFolderTest, MovesOutUnderAFreeNameNeverOverAnything) {
  write(dir_ / "users-file", "keep me");
  // Held names: a dangling link, a link to the user's file, a file and a folder.
  fs::create_symlink(dir_ / "gone", dir_ / "report.pdf");
  fs::create_symlink(dir_ / "users-file", dir_ / "report (1).pdf");
  write(dir_ / "report (2).pdf", "older download");
  fs::create_directory(dir_ / "report (3).pdf");
  auto folder = PrivateFolder::create(dir_);
  ASSERT_TRUE(folder.has_value()) << folder.error().text;
  write(folder->path() / "report.pdf", "new bytes");
  // A chooser that does not look (as when a link appears after it looked): each name it offers
  // is held until the fifth.
  std::vector<std::string> offered;
  const auto moved = folder->move_out("report.pdf", [&] {
    const std::string names[] = {"report.pdf", "report (1).pdf", "report (2).pdf", "report (3).pdf",
                                 "report (4).pdf"};
    // Names are picked by how many were offered. Four are held, so the fifth offer, "report
    // (4).pdf", is the first free one; a sixth call would read past the array.
    offered.push_back(names[offered.size()]);
    return offered.back();
  });
  ASSERT_TRUE(moved.has_value()) << moved.error().text;
  EXPECT_EQ(*moved, "report (4).pdf");
  EXPECT_EQ(offered.size(), 5u);
  EXPECT_EQ(read(dir_ / "report (4).pdf"), "new bytes");
  EXPECT_EQ(read(dir_ / "users-file"), "keep me");
  // The held entries are unchanged, and each link still points where it did.
  EXPECT_EQ(fs::read_symlink(dir_ / "report.pdf"), dir_ / "gone");
  EXPECT_EQ(fs::read_symlink(dir_ / "report (1).pdf"), dir_ / "users-file");
  EXPECT_EQ(read(dir_ / "report (2).pdf"), "older download");
}

TEST_F(PrivateFolderTest, OnlyARegularFileLeavesIt) {
  write(dir_ / "users-file", "keep me");
  auto folder = PrivateFolder::create(dir_);
  ASSERT_TRUE(folder.has_value()) << folder.error().text;
  // A link to the user's file inside the folder is refused, so nothing outside is reached through
  // it.
  fs::create_symlink(dir_ / "users-file", folder->path() / "x.bin");
  const auto link = folder->move_out("x.bin", [] { return std::string("x.bin"); });
  ASSERT_FALSE(link.has_value());
  EXPECT_EQ(link.error().text, "not a regular file");
  write(folder->path() / "y.bin", "y");
  // An empty name, "." and "..", and names with a slash are all refused. The checks below show
  // that nothing was created in the target folder or in its parent.
  for (const char* bad : {"", ".", "..", "../y.bin", "a/b"}) {
    const auto moved = folder->move_out("y.bin", [&] { return std::string(bad); });
    EXPECT_FALSE(moved.has_value()) << bad;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.bin"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "y.bin"));
}

}  // namespace
}  // namespace lrk::files
