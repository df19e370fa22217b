// libFuzzer target: whatever URL and caller a call arrives with, the dispatcher answers it
// exactly once, with JSON text that is {"result": ...} or {"error": "..."}, and never crashes;
// an operation's argument readers give a value of the type asked for or one of their two errors.
// The first input byte picks the caller; the rest is the call's URL (its path and query as a
// page may write them, "%FF" names and deeply nested arguments among them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/bridge/arguments.h"
#include "core/bridge/dispatcher.h"
#include "core/policy/build_policy.h"

namespace {

using lrk::bridge::Call;
using lrk::bridge::Reply;

// A reader's error names the key and the operation: missing, or of another type.
template <typename T>
void check_read(const lrk::Result<T>& read, const std::string& operation, std::string_view key) {
  if (read) return;
  const std::string& text = read.error().text;
  const std::string missing = "command " + operation + " missing required key " + std::string(key);
  const std::string invalid =
      "invalid args `" + std::string(key) + "` for command `" + operation + "`: invalid type: ";
  if (text != missing && !text.starts_with(invalid)) std::abort();
}

const lrk::policy::AccessPolicy& fuzz_policy() {
  static const lrk::policy::AccessPolicy policy = [] {
    auto built = lrk::policy::build_policy(nlohmann::json::parse(R"({
      "windows": ["main"], "local": true, "remote": {"urls": ["https://larkfold.app"]},
      "permissions": ["echo", "twice", "args", {"operation": "scoped", "allow": [{"url": "https://**"}]}]
    })"));
    if (!built) std::abort();
    return std::move(*built);
  }();
  return policy;
}

const lrk::bridge::Dispatcher<int>& fuzz_dispatcher() {
  static const lrk::bridge::Dispatcher<int> dispatcher = [] {
    lrk::bridge::Dispatcher<int> d;
    d.add("echo", [](const nlohmann::json& args, const Call<int>&, Reply reply) { reply(args); });
    d.add("twice", [](const nlohmann::json& args, const Call<int>&, Reply reply) {
      reply(args);
      reply(lrk::fail("again"));
    });
    d.add("args", [](const nlohmann::json& args, const Call<int>& call, Reply reply) {
      for (const std::string_view key : {"url", "id", "with", ""}) {
        check_read(lrk::bridge::string_arg(args, call.operation, key), call.operation, key);
        auto optional = lrk::bridge::optional_string_arg(args, call.operation, key);
        check_read(optional, call.operation, key);
        if (optional && !*optional && args.contains(key) && !args[key].is_null()) std::abort();
        auto number = lrk::bridge::unsigned_arg(args, call.operation, key);
        check_read(number, call.operation, key);
        if (number && args[key] != nlohmann::json(*number)) std::abort();
      }
      reply(args);
    });
    d.add("scoped", [](const nlohmann::json& args, const Call<int>& call, Reply reply) {
      if (call.scopes.size() != 1) std::abort();
      reply(args);
    });
    return d;
  }();
  return dispatcher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kOrigins[] = {"lrk://larkfold.localhost", "https://larkfold.app", "null",
                                         "https://evil.example", ""};
  const auto origin = kOrigins[data[0] % 5];
  const lrk::policy::Caller caller{
      .window_label = (data[0] & 8) ? "other" : "main",
      .webview_label = (data[0] & 8) ? "other" : "main",
      .page = lrk::policy::classify_origin(origin, "lrk", "larkfold.localhost")};
  const std::string url =
      "lrk-ipc://bridge/" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  int answers = 0;
  fuzz_dispatcher().handle(fuzz_policy(), caller, 0, url, [&](std::string envelope) {
    ++answers;
    const auto parsed = nlohmann::json::parse(envelope, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 1) std::abort();
    if (!parsed.contains("result") && !(parsed.contains("error") && parsed["error"].is_string())) {
      std::abort();
    }
  });
  if (answers != 1) std::abort();
  return 0;
}
