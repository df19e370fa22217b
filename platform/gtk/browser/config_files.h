#pragma once
// larkfold's small remembered-choice files in its per-user configuration folder.
#include <optional>
#include <string>
#include <string_view>

namespace lrk::gtk::browser {

// The text of `name` in the configuration folder; nullopt when there is none.
[[nodiscard]] std::optional<std::string> read_config_file(std::string_view name);

// Replaces `name` atomically; logs "[browser] ..." and carries on when that fails.
void write_config_file(std::string_view name, std::string_view text);

}  // namespace lrk::gtk::browser
