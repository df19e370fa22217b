/*
 * Checks read_small_file against a table of entries planted one at a time at the same path in a
 * fresh temporary folder. Each case clears the path, plants its entry, reads it with its own size
 * limit, and expects either that text or an error whose text contains a given phrase. A second
 * test expects a missing path to read as success holding no text, not as an error.
 */
#include "core/files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace lrk::files {
namespace {

namespace fs = std::filesystem;
using SmallFile = testing::TempFolder;

TEST_F(SmallFile, ReadsRegularFilesOnlyAndNeverWaitsOrFloods) {
  const fs::path file = dir_ / "zoom.json";
  const struct Case {
    const char* what;
    std::function<void()> plant;
    std::size_t max_size;
    std::optional<std::string> text;  // what is read, when it is
    const char* failure;              // part of the error text, when it fails
  } cases[] = {
      {"a file", [&] { write(file, "{\"level\": 1.5}"); }, kMaxSmallFileSize, "{\"level\": 1.5}",
       nullptr},
      {"an empty file", [&] { write(file, ""); }, kMaxSmallFileSize, "", nullptr},
      {"a file of the limit's size", [&] { write(file, "1234"); }, 4, "1234", nullptr},
      {"a file over the limit", [&] { write(file, "12345"); }, 4, std::nullopt, "larger than 4"},
      {"a 400 MiB sparse file",
       [&] {
         // ftruncate gives the file a length of 400 * 1024 * 1024 = 419430400 bytes without
         // writing any data, so only the reported size can trip the 1048576-byte limit named in
         // the expected error.
         const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, 400L * 1024 * 1024), 0);
         ::close(fd);
       },
       kMaxSmallFileSize, std::nullopt, "larger than 1048576"},
      {"a FIFO with no writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       kMaxSmallFileSize, std::nullopt, "not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, kMaxSmallFileSize,
       std::nullopt, "symbolic link"},
      {"a link to a regular file",
       [&] {
         // Even a link whose target is a small plain file is refused, so links are refused for
         // being links, not for where they lead.
         write(dir_ / "elsewhere", "{}");
         fs::create_symlink(dir_ / "elsewhere", file);
       },
       kMaxSmallFileSize, std::nullopt, "symbolic link"},
      {"a folder", [&] { fs::create_directory(file); }, kMaxSmallFileSize, std::nullopt,
       "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // The error_code form of remove_all clears whatever the previous case left (file, FIFO, link
    // or folder) and stays quiet when nothing is there, so each case plants on an empty path.
    fs::remove_all(file, ec);
    c.plant();
    const auto read = read_small_file(file, c.max_size);
    if (c.failure) {
      ASSERT_FALSE(read.has_value());
      // The error is matched by a phrase, not in full, and is printed when the phrase is absent.
      EXPECT_NE(read.error().text.find(c.failure), std::string::npos) << read.error().text;
    } else {
      ASSERT_TRUE(read.has_value()) << read.error().text;
      EXPECT_EQ(*read, c.text);
    }
  }
}

TEST_F(SmallFile, NoFileIsNoText) {
  const auto read = read_small_file(dir_ / "missing.json");
  ASSERT_TRUE(read.has_value()) << read.error().text;
  // nullopt here, set against the empty file's "" above, is how a caller tells an absent file from
  // an empty one.
  EXPECT_EQ(*read, std::nullopt);
}

}  // namespace
}  // namespace lrk::files
