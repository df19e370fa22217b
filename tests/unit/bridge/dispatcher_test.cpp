/*
 * Drives Dispatcher<std::string>::handle from call URL to answer. The call passes size limits, a
 * name check, policy admission and argument decoding before the registered operation runs.
 * Recorder registers operations that echo, answer twice, throw, answer later or answer with bad
 * bytes, and it records what ran and each JSON envelope sent back through Respond. Every path must
 * produce exactly one envelope.
 */
#include "core/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/bridge/json_text.h"
#include "core/policy/build_policy.h"

namespace lrk::bridge {
namespace {

using nlohmann::json;

// The page calls in the table come from the web view labelled "main" of one window; the frame
// handed to operations is that label again, so a test can see what an operation received.
using TestDispatcher = Dispatcher<std::string>;

// The policy is built once, on first use, through a static local. EXPECT_TRUE is used because
// ASSERT_* can only appear in functions that return void. The "scoped" grant carries one allow
// entry, which reaches the operation as one scope (result(1) in the table).
const policy::AccessPolicy& test_policy() {
  static const policy::AccessPolicy policy = [] {
    auto built = policy::build_policy(json::parse(R"({
      "windows": ["main"], "local": true,
      "remote": {"urls": ["https://larkfold.app"]},
      "permissions": ["echo", "twice", "throws", "late", "bad_text", "unregistered",
                      {"operation": "scoped", "allow": [{"url": "https://**"}]}],
      "denied": []})"));
    EXPECT_TRUE(built) << built.error().text;
    return std::move(*built);
  }();
  return policy;
}

policy::Caller caller(std::string window, std::string origin) {
  return policy::Caller{.window_label = window,
                        .webview_label = window,
                        .page = policy::classify_origin(origin, "lrk", "larkfold.localhost")};
}

const policy::Caller kLocal = caller("main", "lrk://larkfold.localhost");
const policy::Caller kProduct = caller("main", "https://larkfold.app");

// The calls each operation received, and the answers the page got.
struct Recorder {
  // Each operation appends its name here. "echo" appends "echo in <frame>", so the frame it
  // received is visible.
  std::vector<std::string> ran;
  std::vector<json> answers;
  Reply late;  // the Reply kept by "late" to answer after the operation returned

  // The lambdas capture `this`, so a Recorder must outlive its dispatcher and must not be moved;
  // each test keeps both in one scope.
  TestDispatcher dispatcher() {
    TestDispatcher d;
    d.add("echo", [this](const json& args, const Call<std::string>& call, Reply reply) {
      ran.push_back(call.operation + " in " + call.frame);
      reply(json{{"args", args}, {"window", call.window_label}});
    });
    d.add("scoped", [this](const json&, const Call<std::string>& call, Reply reply) {
      ran.push_back("scoped");
      reply(json(call.scopes.size()));
    });
    // Three answers are sent, yet the table expects only result(1). Every reply after the first is
    // dropped.
    d.add("twice", [this](const json&, const Call<std::string>&, Reply reply) {
      ran.push_back("twice");
      reply(json(1));
      reply(json(2));
      reply(fail("a third answer"));
    });
    // The page is expected to get "Command throws failed", not the exception text "boom".
    d.add("throws", [this](const json&, const Call<std::string>&, Reply) {
      ran.push_back("throws");
      throw std::runtime_error("boom");
    });
    // The kept Reply leaves handle returning with no answer sent. The answer goes out when the
    // test calls `late` later.
    d.add("late", [this](const json&, const Call<std::string>&, Reply reply) {
      ran.push_back("late");
      late = std::move(reply);
    });
    // Byte 0xff is not UTF-8. The table expects it as U+FFFD (EF BF BD) in the envelope the page
    // receives.
    d.add("bad_text", [this](const json&, const Call<std::string>&, Reply reply) {
      ran.push_back("bad_text");
      reply(fail("not \xff UTF-8"));
    });
    return d;
  }

  // Parsing with exceptions turned off yields a discarded value on bad input. That value is stored
  // as a marker string, so a non-JSON envelope fails the comparison visibly instead of throwing.
  Respond respond() {
    return [this](std::string envelope) {
      auto parsed = json::parse(envelope, nullptr, false);
      answers.push_back(parsed.is_discarded() ? json("<not JSON: " + envelope + ">") : parsed);
    };
  }
};

json error(const std::string& text) {
  return json{{"error", text}};
}
json result(json value) {
  return json{{"result", std::move(value)}};
}

// With levels 2 the result is {"a":[[]]}, nested levels+1 deep once the outer object is counted.
// So kMaxJsonDepth-1 levels sits just within the limit.
std::string nested(std::size_t levels) {
  return "{\"a\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// The URL of a call as the page side writes it: every byte of the arguments percent-encoded.
std::string call(std::string_view path, std::string_view arguments) {
  // Each byte becomes '%' and two uppercase hex digits; '{' (0x7B), for example, becomes "%7B".
  // The URL therefore carries three bytes per argument byte.
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "lrk-ipc://bridge/" + std::string(path) + "?";
  for (const char c : arguments) {
    const auto byte = static_cast<unsigned char>(c);
    url += '%';
    url += kHex[byte >> 4];
    url += kHex[byte & 15];
  }
  return url;
}

TEST(Dispatcher, EveryWayACallEnds) {
  // The same message is expected for text that is not JSON, JSON that is not an object, a JSON
  // string, and invalid UTF-8.
  const std::string not_object = "invalid args for command `echo`: expected a JSON object";
  struct Case {
    const char* what;
    policy::Caller caller;
    std::string url;
    json answer;
    std::vector<std::string> ran;
  };
  // No query, an empty query, and a query cut off by '#' all give the empty object as arguments.
  const json no_args = result(json{{"args", json::object()}, {"window", "main"}});
  // Several orderings follow from these cases. A refused caller with 100,000 levels gets the ACL
  // error, so admission comes before decoding. An over-long URL or an invalid name from a refused
  // caller gets the size or name error, so both checks come before admission. The largest case is
  // 6 + (kMaxArguments−8) + 2 = kMaxArguments bytes and is accepted, while kMaxArguments+1 spaces
  // are refused. The limit therefore applies to the decoded arguments, not to the tripled URL.
  const std::vector<Case> cases = {
      {"a granted call",
       kLocal,
       call("echo", R"({"x":[1,"é"]})"),
       result(json{{"args", {{"x", {1, "é"}}}}, {"window", "main"}}),
       {"echo in main"}},
      {"arguments written as they are",
       kLocal,
       R"(lrk-ipc://bridge/echo?{"x":1})",
       result(json{{"args", {{"x", 1}}}, {"window", "main"}}),
       {"echo in main"}},
      {"the product origin", kProduct, call("echo", "{}"), no_args, {"echo in main"}},
      {"no query is no arguments", kLocal, "lrk-ipc://bridge/echo", no_args, {"echo in main"}},
      {"an empty query is no arguments",
       kLocal,
       "lrk-ipc://bridge/echo?",
       no_args,
       {"echo in main"}},
      {"a fragment is no part of the call",
       kLocal,
       "lrk-ipc://bridge/echo?#{\"x\":1}",
       no_args,
       {"echo in main"}},
      {"a percent-encoded name", kLocal, call("ec%68o", "{}"), no_args, {"echo in main"}},
      {"the scope values of the matching grant",
       kLocal,
       call("scoped", "{}"),
       result(1),
       {"scoped"}},
      {"an operation nobody registered",
       kLocal,
       call("unregistered", "{}"),
       error("Command unregistered not found"),
       {}},
      {"an operation the policy does not grant",
       kLocal,
       call("no.such.operation", "{}"),
       error("Command no.such.operation not allowed by ACL"),
       {}},
      {"a caller of another window",
       caller("settings", "lrk://larkfold.localhost"),
       call("echo", "{}"),
       error("Command echo not allowed by ACL"),
       {}},
      {"a caller of another origin",
       caller("main", "https://evil.example"),
       call("echo", "{}"),
       error("Command echo not allowed by ACL"),
       {}},
      {"an opaque caller",
       caller("main", "null"),
       call("echo", "{}"),
       error("Command echo not allowed by ACL"),
       {}},
      {"a caller of no window",
       caller("", "lrk://larkfold.localhost"),
       call("echo", "{}"),
       error("Command echo not allowed by ACL"),
       {}},
      {"a refused caller's arguments are never decoded",
       caller("main", "null"),
       call("echo", nested(100000)),
       error("Command echo not allowed by ACL"),
       {}},
      {"arguments not JSON", kLocal, call("echo", "{\"x\":"), error(not_object), {}},
      {"arguments JSON but not an object", kLocal, call("echo", "[1,2]"), error(not_object), {}},
      {"arguments a JSON string", kLocal, call("echo", "\"{}\""), error(not_object), {}},
      {"arguments not UTF-8", kLocal, call("echo", "{\"x\":\"\xff\"}"), error(not_object), {}},
      {"arguments nested 100,000 levels",
       kLocal,
       call("echo", nested(100000)),
       error("invalid args for command `echo`: the JSON text is nested too deeply"),
       {}},
      {"arguments nested just within the limit",
       kLocal,
       call("echo", nested(kMaxJsonDepth - 1)),
       result(json{{"args", json::parse(nested(kMaxJsonDepth - 1))}, {"window", "main"}}),
       {"echo in main"}},
      {"oversized arguments",
       kLocal,
       call("echo", std::string(kMaxArguments + 1, ' ')),
       error("the call is too large"),
       {}},
      {"the largest arguments, every byte percent-encoded",
       kLocal,
       call("echo", "{\"x\":\"" + std::string(kMaxArguments - 8, 'a') + "\"}"),
       result(json{{"args", {{"x", std::string(kMaxArguments - 8, 'a')}}}, {"window", "main"}}),
       {"echo in main"}},
      {"a call URL over the limit: refused before its name is read",
       kLocal,
       "lrk-ipc://bridge/%FF?" + std::string(kMaxCallUrl, 'a'),
       error("the call is too large"),
       {}},
      {"a refused caller's call URL over the limit",
       caller("main", "null"),
       "lrk-ipc://bridge/echo?" + std::string(kMaxCallUrl, 'a'),
       error("the call is too large"),
       {}},
      {"a name that is not UTF-8", kLocal, call("%FF", "{}"), error("invalid command name"), {}},
      {"a name that is not UTF-8, from a refused caller",
       caller("main", "null"),
       call("%FF", "{}"),
       error("invalid command name"),
       {}},
      {"a name with a space", kLocal, call("echo%20", "{}"), error("invalid command name"), {}},
      {"a name with a slash", kLocal, call("echo/x", "{}"), error("invalid command name"), {}},
      {"no name", kLocal, call("", "{}"), error("invalid command name"), {}},
      {"no path at all", kLocal, "lrk-ipc://bridge", error("invalid command name"), {}},
      {"a reply sent twice: the first counts", kLocal, call("twice", "{}"), result(1), {"twice"}},
      {"an operation that throws",
       kLocal,
       call("throws", "{}"),
       error("Command throws failed"),
       {"throws"}},
      {"an answer that is not UTF-8",
       kLocal,
       call("bad_text", "{}"),
       error("not \xef\xbf\xbd UTF-8"),
       {"bad_text"}},
  };
  // Each case gets a fresh Recorder and dispatcher, so no answer or late Reply carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    const auto dispatcher = recorder.dispatcher();
    dispatcher.handle(test_policy(), c.caller, c.caller.window_label, c.url, recorder.respond());
    // Exactly one answer is required whichever way the call ends.
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0], c.answer);
    EXPECT_EQ(recorder.ran, c.ran);
  }
}

// handle returns with nothing answered. The first late reply is recorded, and a second one on the
// same Reply is dropped.
TEST(Dispatcher, AnAnswerMayComeLaterAndOnlyOnce) {
  Recorder recorder;
  const auto dispatcher = recorder.dispatcher();
  dispatcher.handle(test_policy(), kLocal, "main", call("late", "{}"), recorder.respond());
  EXPECT_TRUE(recorder.answers.empty());
  ASSERT_TRUE(recorder.late);
  recorder.late(json("done"));
  recorder.late(json("again"));
  ASSERT_EQ(recorder.answers.size(), 1u);
  EXPECT_EQ(recorder.answers[0], result("done"));
}

// admit receives no URL and no arguments. It returns the operation, the window label and the
// matching grant's scopes. An invalid name is refused before the policy is consulted, and http
// instead of https is not admitted.
TEST(Dispatcher, AdmitLooksAtNameAndCallerOnly) {
  auto admitted = admit(test_policy(), "scoped", kProduct);
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted->operation, "scoped");
  EXPECT_EQ(admitted->window_label, "main");
  ASSERT_EQ(admitted->scopes.size(), 1u);
  EXPECT_EQ(admit(test_policy(), "\xff", kProduct).error().text, "invalid command name");
  EXPECT_EQ(admit(test_policy(), "scoped", caller("main", "http://larkfold.app")).error().text,
            "Command scoped not allowed by ACL");
}

}  // namespace
}  // namespace lrk::bridge
