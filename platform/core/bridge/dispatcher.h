#pragma once
// The page bridge's dispatcher: the whole decision about one call, apart from moving its bytes.
//
// A call is an operation name, the caller (window label and page, as the engine reports them)
// and its arguments as JSON text, both taken from the call's URL (operation_name.h). It is
// decided in two steps: admit() looks at the name and the caller only; run() decodes the
// arguments of an admitted call and hands them to its operation. Every answer is one JSON text:
// {"result": value} or {"error": message}.
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bridge/operation_name.h"
#include "core/error.h"
#include "core/policy/access_policy.h"
#include "core/policy/check.h"

namespace lrk::bridge {

// Arguments longer than this are refused.
inline constexpr std::size_t kMaxArguments = 8 * 1024 * 1024;
// A call URL longer than this is refused before anything of it is read: room for arguments of
// kMaxArguments bytes, each percent-encoded, and for the operation name.
inline constexpr std::size_t kMaxCallUrl = 3 * kMaxArguments + 4096;
// Calls of one web view that have not been answered yet; beyond this, calls are refused at once.
inline constexpr std::size_t kMaxCallsInFlight = 64;
inline constexpr std::string_view kTooLarge = "the call is too large";
inline constexpr std::string_view kTooManyInFlight = "too many calls in flight";

// Answers a call; the first answer counts, later ones are dropped. A value resolves the page's
// promise with it; an error rejects it with the error's text. May be called from any thread.
using Reply = std::function<void(Result<nlohmann::json>)>;

// Receives the answer's JSON text, once per call.
using Respond = std::function<void(std::string envelope)>;

// A call that passed the check: what its operation may know about it.
struct Admitted {
  std::string operation;
  std::string window_label;
  std::vector<policy::Scope> scopes;  // scope values of the grants that matched
};

// The refusal of a name that is not of the operation-name form (its text is never echoed).
inline constexpr std::string_view kInvalidName = "invalid command name";

// Refuses a name that is not an operation name, then checks the caller against the policy.
[[nodiscard]] Result<Admitted> admit(const policy::AccessPolicy& policy, std::string_view operation,
                                     const policy::Caller& caller);

// A call's arguments: an empty text is {}; otherwise it must be JSON text of an object, at most
// kMaxArguments bytes and kMaxJsonDepth levels deep.
[[nodiscard]] Result<nlohmann::json> decode_arguments(std::string_view operation,
                                                      std::string_view arguments);

// The answer's JSON text, with bytes that are not UTF-8 replaced.
[[nodiscard]] std::string result_envelope(const nlohmann::json& result);
[[nodiscard]] std::string error_envelope(std::string_view message);

// A Reply that passes the first answer to `respond` as an envelope and drops every later one.
[[nodiscard]] Reply reply_once(Respond respond);

// What an operation learns about the call that reached it. `Frame` is the backend's handle of
// the calling page (a web view), valid while the operation runs.
template <class Frame>
struct Call {
  std::string operation;
  std::string window_label;
  Frame frame;
  std::vector<policy::Scope> scopes;
};

// The registry of operations, and the dispatch of a call to one of them.
template <class Frame>
class Dispatcher {
 public:
  using Operation =
      std::function<void(const nlohmann::json& args, const Call<Frame>& call, Reply reply)>;

  // Adds (or replaces) the operation `name`.
  void add(std::string name, Operation operation) {
    operations_.insert_or_assign(std::move(name), std::move(operation));
  }

  // Decodes an admitted call's arguments and runs its operation. An operation that throws is
  // answered with an error; nothing escapes.
  void run(Admitted admitted, Frame frame, std::string_view arguments,
           Respond respond) const noexcept {
    try {
      auto args = decode_arguments(admitted.operation, arguments);
      if (!args) return respond(error_envelope(args.error().text));
      const auto found = operations_.find(admitted.operation);
      if (found == operations_.end()) {
        return respond(error_envelope("Command " + admitted.operation + " not found"));
      }
      // A copy: an operation may add operations while it runs.
      const Operation operation = found->second;
      Reply reply = reply_once(std::move(respond));
      const Call<Frame> call{.operation = std::move(admitted.operation),
                             .window_label = std::move(admitted.window_label),
                             .frame = std::move(frame),
                             .scopes = std::move(admitted.scopes)};
      try {
        operation(*args, call, reply);
      } catch (...) {
        reply(fail("Command " + call.operation + " failed"));
      }
    } catch (...) {
      // Only running out of memory gets here; the caller's promise stays unanswered.
    }
  }

  // Every step at once, for the call URL "lrk-ipc://bridge/<operation>?<arguments>": its
  // length, the name and the caller first, then the arguments.
  void handle(const policy::AccessPolicy& policy, const policy::Caller& caller, Frame frame,
              std::string_view url, Respond respond) const noexcept {
    try {
      if (url.size() > kMaxCallUrl) return respond(error_envelope(kTooLarge));
      auto call = call_from_url(url);
      auto admitted = admit(policy, call.operation, caller);
      if (!admitted) return respond(error_envelope(admitted.error().text));
      run(std::move(*admitted), std::move(frame), call.arguments, std::move(respond));
    } catch (...) {
    }
  }

 private:
  std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace lrk::bridge
