#pragma once
// larkfold's own page commands: operations that pages call by name over the page bridge. The
// access policy checks every call before its handler runs, exactly as for the shell services.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace lrk::shell {

// Who made a call, as the engine reports it (never anything the page wrote).
struct CommandCall {
  std::string command;       // the command's name as the page called it
  std::string window_label;  // label of the window that holds the calling web view
};

// Answers the call once, from any thread: a value resolves the page's promise with it, an error
// rejects it with the error's text. Later answers are dropped.
using CommandReply = std::function<void(Result<nlohmann::json>)>;

// Runs on the main thread once the call has passed the access policy.
using CommandHandler =
    std::function<void(const nlohmann::json& args, const CommandCall& call, CommandReply reply)>;

// Adds the command `name`. Main thread, before the first window exists.
void register_command(std::string name, CommandHandler handler);

// Reads the string argument `key`, with the bridge's own argument errors: "command {command}
// missing required key {key}" and "invalid args `{key}` for command `{command}`: {what}".
[[nodiscard]] Result<std::string> command_string_arg(const nlohmann::json& args,
                                                     std::string_view command,
                                                     std::string_view key);

}  // namespace lrk::shell
