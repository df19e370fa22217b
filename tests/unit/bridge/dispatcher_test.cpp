#include "core/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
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
  std::vector<std::string> ran;
  std::vector<json> answers;
  Reply late;  // the Reply kept by "late" to answer after the operation returned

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
    d.add("twice", [this](const json&, const Call<std::string>&, Reply reply) {
      ran.push_back("twice");
      reply(json(1));
      reply(json(2));
      reply(fail("a third answer"));
    });
    d.add("throws", [this](const json&, const Call<std::string>&, Reply) {
      ran.push_back("throws");
      throw std::runtime_error("boom");
    });
    d.add("late", [this](const json&, const Call<std::string>&, Reply reply) {
      ran.push_back("late");
      late = std::move(reply);
    });
    d.add("bad_text", [this](const json&, const Call<std::string>&, Reply reply) {
      ran.push_back("bad_text");
      reply(fail("not \xff UTF-8"));
    });
    return d;
  }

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

std::string nested(std::size_t levels) {
  return "{\"a\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

TEST(Dispatcher, EveryWayACallEnds) {
  const std::string type(kCallContentType);
  const std::string not_object = "invalid args for command `echo`: expected a JSON object";
  struct Case {
    const char* what;
    policy::Caller caller;
    std::string path;
    std::optional<std::string> content_type;
    std::string body;
    json answer;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {"a granted call",
       kLocal,
       "/echo",
       type,
       R"({"x":[1,"é"]})",
       result(json{{"args", {{"x", {1, "é"}}}}, {"window", "main"}}),
       {"echo in main"}},
      {"the product origin",
       kProduct,
       "/echo",
       type,
       "{}",
       result(json{{"args", json::object()}, {"window", "main"}}),
       {"echo in main"}},
      {"an empty body is no arguments",
       kLocal,
       "/echo",
       type,
       "",
       result(json{{"args", json::object()}, {"window", "main"}}),
       {"echo in main"}},
      {"a percent-encoded name",
       kLocal,
       "/ec%68o",
       type,
       "{}",
       result(json{{"args", json::object()}, {"window", "main"}}),
       {"echo in main"}},
      {"the scope values of the matching grant",
       kLocal,
       "/scoped",
       type,
       "{}",
       result(1),
       {"scoped"}},
      {"an operation nobody registered",
       kLocal,
       "/unregistered",
       type,
       "{}",
       error("Command unregistered not found"),
       {}},
      {"an operation the policy does not grant",
       kLocal,
       "/no.such.operation",
       type,
       "{}",
       error("Command no.such.operation not allowed by ACL"),
       {}},
      {"a caller of another window",
       caller("settings", "lrk://larkfold.localhost"),
       "/echo",
       type,
       "{}",
       error("Command echo not allowed by ACL"),
       {}},
      {"a caller of another origin",
       caller("main", "https://evil.example"),
       "/echo",
       type,
       "{}",
       error("Command echo not allowed by ACL"),
       {}},
      {"an opaque caller",
       caller("main", "null"),
       "/echo",
       type,
       "{}",
       error("Command echo not allowed by ACL"),
       {}},
      {"a caller of no window",
       caller("", "lrk://larkfold.localhost"),
       "/echo",
       type,
       "{}",
       error("Command echo not allowed by ACL"),
       {}},
      {"a refused caller's body is never looked at",
       caller("main", "null"),
       "/echo",
       std::nullopt,
       nested(100000),
       error("Command echo not allowed by ACL"),
       {}},
      {"body not JSON", kLocal, "/echo", type, "{\"x\":", error(not_object), {}},
      {"body JSON but not an object", kLocal, "/echo", type, "[1,2]", error(not_object), {}},
      {"body a JSON string", kLocal, "/echo", type, "\"{}\"", error(not_object), {}},
      {"body not UTF-8", kLocal, "/echo", type, "{\"x\":\"\xff\"}", error(not_object), {}},
      {"body nested 100,000 levels",
       kLocal,
       "/echo",
       type,
       nested(100000),
       error("invalid args for command `echo`: the JSON text is nested too deeply"),
       {}},
      {"body nested just within the limit",
       kLocal,
       "/echo",
       type,
       nested(kMaxJsonDepth - 1),
       result(json{{"args", json::parse(nested(kMaxJsonDepth - 1))}, {"window", "main"}}),
       {"echo in main"}},
      {"an oversized body",
       kLocal,
       "/echo",
       type,
       std::string(kMaxBody + 1, ' '),
       error("the call is too large"),
       {}},
      {"a name that is not UTF-8", kLocal, "/%FF", type, "{}", error("invalid command name"), {}},
      {"a name that is not UTF-8, from a refused caller",
       caller("main", "null"),
       "/%FF",
       std::nullopt,
       "{}",
       error("invalid command name"),
       {}},
      {"a name with a space", kLocal, "/echo%20", type, "{}", error("invalid command name"), {}},
      {"a name with a slash", kLocal, "/echo/x", type, "{}", error("invalid command name"), {}},
      {"no name", kLocal, "/", type, "{}", error("invalid command name"), {}},
      {"a Blob body (no content type)",
       kLocal,
       "/echo",
       std::nullopt,
       "{}",
       error("bridge calls carry their arguments as JSON text"),
       {}},
      {"a typed Blob body",
       kLocal,
       "/echo",
       "application/octet-stream",
       "{}",
       error("bridge calls carry their arguments as JSON text"),
       {}},
      {"a form with a file",
       kLocal,
       "/echo",
       "multipart/form-data; boundary=----x",
       "{}",
       error("bridge calls carry their arguments as JSON text"),
       {}},
      {"a reply sent twice: the first counts", kLocal, "/twice", type, "{}", result(1), {"twice"}},
      {"an operation that throws",
       kLocal,
       "/throws",
       type,
       "{}",
       error("Command throws failed"),
       {"throws"}},
      {"an answer that is not UTF-8",
       kLocal,
       "/bad_text",
       type,
       "{}",
       error("not \xef\xbf\xbd UTF-8"),
       {"bad_text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    const auto dispatcher = recorder.dispatcher();
    const auto type_view =
        c.content_type ? std::optional<std::string_view>(*c.content_type) : std::nullopt;
    dispatcher.handle(test_policy(), c.caller, c.caller.window_label, c.path, type_view, c.body,
                      recorder.respond());
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0], c.answer);
    EXPECT_EQ(recorder.ran, c.ran);
  }
}

TEST(Dispatcher, AnAnswerMayComeLaterAndOnlyOnce) {
  Recorder recorder;
  const auto dispatcher = recorder.dispatcher();
  dispatcher.handle(test_policy(), kLocal, "main", "/late", kCallContentType, "{}",
                    recorder.respond());
  EXPECT_TRUE(recorder.answers.empty());
  ASSERT_TRUE(recorder.late);
  recorder.late(json("done"));
  recorder.late(json("again"));
  ASSERT_EQ(recorder.answers.size(), 1u);
  EXPECT_EQ(recorder.answers[0], result("done"));
}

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
