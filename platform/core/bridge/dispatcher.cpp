/*
 * Holds the steps of deciding a call that do not depend on the frame type, which
 * Dispatcher::handle and run use in this order: admit() checks the name's form and then the
 * policy, decode_arguments() turns the query text into a JSON object, and reply_once() wraps a
 * Respond so that only the first answer reaches the page, as a result or an error envelope.
 */
#include "core/bridge/dispatcher.h"

#include <atomic>
#include <memory>

#include "core/bridge/json_text.h"

namespace lrk::bridge {

Result<Admitted> admit(const policy::AccessPolicy& policy, std::string_view operation,
                       const policy::Caller& caller) {
  // The name's form is checked before the policy sees it, so a malformed name never reaches
  // policy::check.
  if (!is_operation_name(operation)) return fail(std::string(kInvalidName));
  auto permitted = policy::check(policy, operation, caller);
  if (!permitted) return std::unexpected(permitted.error());
  return Admitted{.operation = std::string(operation),
                  .window_label = caller.window_label,
                  .scopes = std::move(permitted->scopes)};
}

Result<nlohmann::json> decode_arguments(std::string_view operation, std::string_view arguments) {
  // The size is checked before any parsing; an empty text skips the parser and counts as {}.
  if (arguments.size() > kMaxArguments) return fail(std::string(kTooLarge));
  if (arguments.empty()) return nlohmann::json::object();
  const auto invalid = [&] {
    return fail("invalid args for command `" + std::string(operation) +
                "`: expected a JSON object");
  };
  // The depth is checked here as well, so that the refusal names the command; once this passes,
  // read_json fails only on text that is not JSON or is not an object, which invalid() reports.
  if (!within_depth(arguments))
    return fail("invalid args for command `" + std::string(operation) +
                "`: the JSON text is nested too deeply");
  auto args = read_json(arguments);
  if (!args || !args->is_object()) return invalid();
  return args;
}

std::string result_envelope(const nlohmann::json& result) {
  return write_json(nlohmann::json{{"result", result}});
}

std::string error_envelope(std::string_view message) {
  return write_json(nlohmann::json{{"error", std::string(message)}});
}

Reply reply_once(Respond respond) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [answered, respond = std::move(respond)](Result<nlohmann::json> result) {
    // exchange() returns the old value, so across threads only the first caller sees false and
    // answers; the flag is shared by every copy of the Reply.
    if (answered->exchange(true)) return;
    respond(result ? result_envelope(*result) : error_envelope(result.error().text));
  };
}

}  // namespace lrk::bridge
