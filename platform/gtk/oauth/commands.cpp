/*
 * Exposes shell commands over the GTK bridge: each named command becomes a bridge operation, and
 * each call reaches the handler as a CommandCall built from the operation name and window label,
 * with the reply handed on.
 */
#include "shell/commands.h"

#include <utility>

#include "core/bridge/arguments.h"
#include "gtk/bridge/bridge.h"

namespace lrk::shell {

void register_command(std::string name, CommandHandler handler) {
  gtk::bridge::install();
  gtk::bridge::register_operation(
      std::move(name),
      [handler = std::move(handler)](const nlohmann::json& args, const gtk::bridge::Call& call,
                                     gtk::bridge::Reply reply) {
        handler(args, CommandCall{.command = call.operation, .window_label = call.window_label},
                std::move(reply));
      });
}

// Delegates to bridge::string_arg, passing `command` and `key` on unchanged.
Result<std::string> command_string_arg(const nlohmann::json& args, std::string_view command,
                                       std::string_view key) {
  return bridge::string_arg(args, command, key);
}

}  // namespace lrk::shell
