#pragma once
// The per-user folder where larkfold keeps its own files (window state, remembered choices).
#include <filesystem>
#include <optional>
#include <string_view>

namespace lrk::files {

// `$XDG_CONFIG_HOME/<bundle identifier>`, or `~/.config/<bundle identifier>` when
// XDG_CONFIG_HOME is unset, empty or relative. nullopt when neither it nor HOME gives an
// absolute folder. The folder is not created.
[[nodiscard]] std::optional<std::filesystem::path> config_folder(
    std::string_view bundle_identifier);

}  // namespace lrk::files
