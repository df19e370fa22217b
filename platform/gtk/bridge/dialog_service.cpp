/*
 * Registers three message-dialog operations that differ only in their buttons. Each checks its
 * arguments on the main thread, then hands the dialog to a spawned task that blocks in shell::ask
 * and replies from that task, which Reply allows from any thread.
 */
#include <string>
#include <vector>

#include "core/bridge/arguments.h"
#include "gtk/bridge/bridge.h"
#include "shell/dialogs.h"
#include "shell/services.h"
#include "shell/tasks.h"

namespace lrk::gtk::bridge {

using lrk::bridge::optional_string_arg;
using lrk::bridge::string_arg;

namespace {

// Shows a message dialog while the call waits on a task of its own; answers the chosen button's
// index, or null when the dialog was dismissed.
void show(const nlohmann::json& args, const Call& call, Reply reply,
          std::vector<std::string> buttons) {
  // message is required; a missing or non-string value rejects the call before any dialog appears.
  auto message = string_arg(args, call.operation, "message");
  if (!message) return reply(std::unexpected(message.error()));
  auto title = optional_string_arg(args, call.operation, "title");
  if (!title) return reply(std::unexpected(title.error()));
  // An absent title becomes the empty string.
  shell::MessageDialog dialog{title->value_or(""), std::move(*message), std::move(buttons)};
  // Moving the dialog and reply into the task lets the handler return at once while the question
  // waits.
  shell::spawn_task([dialog = std::move(dialog), reply = std::move(reply)] {
    const auto choice = shell::ask(dialog);
    reply(choice ? nlohmann::json(*choice) : nlohmann::json(nullptr));
  });
}

}  // namespace

}  // namespace lrk::gtk::bridge

namespace lrk::shell {

void register_dialog_service() {
  using namespace gtk::bridge;
  install();
  register_operation("dialog.message", [](const nlohmann::json& args, const Call& call,
                                          Reply reply) { show(args, call, std::move(reply), {}); });
  register_operation("dialog.ask", [](const nlohmann::json& args, const Call& call, Reply reply) {
    // The answer is the button's index: 0 for "Yes", 1 for "No", null when dismissed.
    show(args, call, std::move(reply), {"Yes", "No"});
  });
  register_operation("dialog.confirm",
                     [](const nlohmann::json& args, const Call& call, Reply reply) {
                       show(args, call, std::move(reply), {"OK", "Cancel"});
                     });
}

}  // namespace lrk::shell
