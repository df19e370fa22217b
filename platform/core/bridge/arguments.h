#pragma once
// Reading a call's arguments, with the bridge's argument errors:
//   "command {command} missing required key {key}"
//   "invalid args `{key}` for command `{command}`: {what the decoder found}"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace lrk::bridge {

[[nodiscard]] Result<std::string> string_arg(const nlohmann::json& args, std::string_view command,
                                             std::string_view key);
// Absent or null gives nullopt.
[[nodiscard]] Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                                     std::string_view command,
                                                                     std::string_view key);
[[nodiscard]] Result<std::uint64_t> unsigned_arg(const nlohmann::json& args,
                                                 std::string_view command, std::string_view key);

// The error for a key whose value has the wrong type.
[[nodiscard]] Error invalid_arg(std::string_view command, std::string_view key,
                                std::string_view what);

}  // namespace lrk::bridge
