/*
 * Tests how RememberedLook, a dark flag with an optional background colour, is turned to and from
 * JSON text and stored in a file. Parsing yields nullopt for anything but an object with a boolean
 * dark and, if bg is present, a valid colour string. Reading the file also yields nullopt for a
 * link, an oversized file, a missing path or a folder.
 */
#include "desktop/remembered_look.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace lrk::desktop {
namespace {

TEST(RememberedLook, ReadsOnlyWhatLarkfoldWrites) {
  const struct {
    std::string_view text;
    std::optional<RememberedLook> look;
  } cases[] = {
      {R"({"dark":false,"bg":"#ffffffff"})",
       RememberedLook{false, colour::Rgba{255, 255, 255, 255}}},
      {R"({"dark":true})", RememberedLook{true, std::nullopt}},
      {R"({"bg":"#fff"})", std::nullopt},
      {R"({"dark":"yes"})", std::nullopt},
      {R"({"dark":true,"bg":"#ffff"})", std::nullopt},
      {R"({"dark":true,"bg":7})", std::nullopt},
      {R"([true])", std::nullopt},
      {R"({"dark":true)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_remembered_look(c.text), c.look) << c.text;
  const RememberedLook look{false, colour::Rgba{1, 2, 3, 4}};
  EXPECT_EQ(parse_remembered_look(serialize_remembered_look(look)), look);
}

TEST(RememberedLook, TheFileIsSmallAndRegular) {
  // The process id keeps concurrent runs apart, and the folder is cleared first so that a leftover
  // folder cannot change the result.
  const auto folder =
      std::filesystem::temp_directory_path() / ("lrk-look-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const auto path = folder / ".theme.json";
  const RememberedLook look{false, colour::Rgba{250, 250, 250, 255}};
  ASSERT_TRUE(remember_look(path, look));
  EXPECT_EQ(read_remembered_look(path), look);

  // A link to a file that reads well, and a file larger than the limit, are not taken.
  const auto link = folder / "link.json";
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(read_remembered_look(link), std::nullopt);
  const auto big = folder / "big.json";
  { std::ofstream(big) << serialize_remembered_look(look) << std::string(kMaxLookFileSize, ' '); }
  EXPECT_EQ(read_remembered_look(big), std::nullopt);
  EXPECT_EQ(read_remembered_look(folder / "missing.json"), std::nullopt);
  EXPECT_EQ(read_remembered_look(folder), std::nullopt);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lrk::desktop
