#pragma once
// The look the page last announced (light or dark, and its background), remembered in a small
// file beside the window state so that the next start opens in it instead of the default.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/colour/rgba.h"
#include "core/error.h"

namespace lrk::desktop {

struct RememberedLook {
  bool dark;
  std::optional<colour::Rgba> background;
  friend bool operator==(const RememberedLook&, const RememberedLook&) = default;
};

// The file's largest size; anything bigger is not larkfold's.
inline constexpr std::uintmax_t kMaxLookFileSize = 4096;

// Reads the file's text: {"dark": true, "bg": "#rrggbbaa"} with "bg" optional. Anything else,
// a colour that does not parse included, is nullopt.
[[nodiscard]] std::optional<RememberedLook> parse_remembered_look(std::string_view text);
[[nodiscard]] std::string serialize_remembered_look(const RememberedLook& look);

// The file in larkfold's configuration folder, when there is one.
[[nodiscard]] std::optional<std::filesystem::path> remembered_look_path();

// The remembered look, read as outside input: a regular file of at most kMaxLookFileSize bytes
// that parses, or nullopt.
[[nodiscard]] std::optional<RememberedLook> read_remembered_look(const std::filesystem::path& path);

// Writes the file whole or not at all.
[[nodiscard]] Result<void> remember_look(const std::filesystem::path& path,
                                         const RememberedLook& look);

}  // namespace lrk::desktop
