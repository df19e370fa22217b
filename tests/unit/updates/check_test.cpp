/*
 * Tests check_endpoints, which asks update endpoints in order through an injected fetch function.
 * It returns an error, an empty optional for no update, or an UpdateRecord for a version newer
 * than the target's. A scripted fetch replays one Answer per endpoint and counts the requests, so
 * each case fixes both the result and where the loop stops. A 204 or a valid manifest stops the
 * loop, while a non-2xx status, a transport failure or an invalid manifest moves on to the next
 * endpoint. A body that is not JSON ends the check with an error at once.
 */
#include "core/updates/check.h"

#include <gtest/gtest.h>

#include <variant>

namespace lrk::updates {
namespace {

// Offered versions are compared against 0.3.0.
const Target kTarget{.current_version = "0.3.0"};

// One answer of the fake server: a transport failure (text) or a status with a body.
using Answer = std::variant<std::string, HttpResponse>;

// The expected outcome of a case; url and signature are left empty for anything but an update.
struct Expect {
  enum Kind { kNoUpdate, kUpdate, kFailure } kind;
  std::string text;            // offered version, or the failure text (exact)
  std::string url = "";        // package URL of an update
  std::string signature = "";  // signature of an update
};

struct Case {
  const char* name;
  std::vector<Answer> answers;  // one per endpoint
  Expect expect;
  std::size_t requests = 0;  // how many endpoints were asked; 0 = all of them
};

// Builds a 200 answer with the given body.
HttpResponse ok(std::string body) {
  return {200, std::move(body)};
}

// Holds both keys that check_endpoints looks for. When present they win over a top-level url and
// signature, and the -app entry wins over the plain one.
const char* kPlatforms = R"("platforms": {
    "linux-x86_64-app": {"url": "https://cdn/app.tar.gz", "signature": "SIGAPP"},
    "linux-x86_64": {"url": "https://cdn/plain.tar.gz", "signature": "SIGPLAIN"}})";

// Wraps the members in braces and adds a comma only when rest is given, so manifest("\"name\":
// \"0.4.0\"") yields {"name": "0.4.0"}.
std::string manifest(std::string version_member, std::string rest = "") {
  return "{" + version_member + (rest.empty() ? "" : ", " + rest) + "}";
}

const std::string kMissingUrl = "the `url` field was not set on the updater response";
const std::string kMissingSig = "the `signature` field was not set on the updater response";
// Returned when every endpoint answered with a non-2xx status.
const std::string kNoValid = "Could not fetch a valid release JSON from the remote";

TEST(CheckEndpoints, ManifestAndVersionRules) {
  // A top-level url and signature, used when no platforms object is given.
  const std::string dyn = R"("url": "https://cdn/dyn.tar.gz", "signature": "SIGDYN")";
  // By these rules a pre-release of 0.3.1 is newer than 0.3.0, a pre-release of 0.3.0 is older,
  // and build metadata makes 0.3.0+1 newer. name is read when version is absent, and every leading
  // v is dropped from the offered text. When no endpoint succeeds, the error of an earlier
  // transport failure or invalid manifest is kept over a later non-2xx answer.
  const Case cases[] = {
      {"204 means no update", {HttpResponse{204, ""}}, {Expect::kNoUpdate, ""}},
      {"equal version offers nothing",
       {ok(manifest(R"("version": "0.3.0")", dyn))},
       {Expect::kNoUpdate, ""}},
      {"older version offers nothing",
       {ok(manifest(R"("version": "0.2.9")", dyn))},
       {Expect::kNoUpdate, ""}},
      {"pre-release of 0.3.1 is newer",
       {ok(manifest(R"("version": "0.3.1-pre")", dyn))},
       {Expect::kUpdate, "0.3.1-pre", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"pre-release of 0.3.0 is older",
       {ok(manifest(R"("version": "0.3.0-pre")", dyn))},
       {Expect::kNoUpdate, ""}},
      {"build metadata takes part",
       {ok(manifest(R"("version": "0.3.0+1")", dyn))},
       {Expect::kUpdate, "0.3.0+1", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"name stands for version",
       {ok(manifest(R"("name": "0.4.0")", dyn))},
       {Expect::kUpdate, "0.4.0", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"leading v characters dropped",
       {ok(manifest(R"("version": "vv1.0.0")", dyn))},
       {Expect::kUpdate, "1.0.0", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"platforms win over top-level url",
       {ok(manifest(R"("version": "0.4.0")", dyn + ", " + kPlatforms))},
       {Expect::kUpdate, "0.4.0", "https://cdn/app.tar.gz", "SIGAPP"}},
      {"second platform key used when first absent",
       {ok(manifest(R"("version": "0.4.0")",
                    R"("platforms": {"darwin-x86_64": {"url": "https://cdn/mac", "signature": "M"},
                        "linux-x86_64": {"url": "https://cdn/plain.tar.gz", "signature": "P"}})"))},
       {Expect::kUpdate, "0.4.0", "https://cdn/plain.tar.gz", "P"}},
      {"neither platform key names both",
       {ok(manifest(
           R"("version": "0.4.0")",
           R"("platforms": {"darwin-x86_64": {"url": "https://cdn/mac", "signature": "M"}})"))},
       {Expect::kFailure,
        "the platform `linux-x86_64-app` or `linux-x86_64` was not found in the response "
        "`platforms` object"}},
      {"missing url",
       {ok(manifest(R"("version": "0.4.0")", R"("signature": "S")"))},
       {Expect::kFailure, kMissingUrl}},
      {"missing signature",
       {ok(manifest(R"("version": "0.4.0")", R"("url": "https://cdn/x")"))},
       {Expect::kFailure, kMissingSig}},
      {"missing both url and platforms",
       {ok(manifest(R"("version": "0.4.0")"))},
       {Expect::kFailure, kMissingUrl}},
      {"missing version",
       {ok(manifest(dyn))},
       {Expect::kFailure, "the `version` field was not set on the updater response"}},
      {"platform entry without signature",
       {ok(manifest(R"("version": "0.4.0")",
                    R"("platforms": {"linux-x86_64": {"url": "https://cdn/p"}})"))},
       {Expect::kFailure,
        "the `signature` field was not set on the platform entry `linux-x86_64`"}},
      {"invalid version",
       {ok(manifest(R"("version": "0.4")", dyn))},
       {Expect::kFailure,
        "invalid value for `version`: version \"0.4\" is not of the form MAJOR.MINOR.PATCH"}},
      {"invalid pub_date",
       {ok(manifest(R"("version": "0.4.0", "pub_date": "yesterday")", dyn))},
       {Expect::kFailure,
        "invalid value for `pub_date`: \"yesterday\" is not an RFC 3339 date-time (date)"}},
      {"not an object",
       {ok("[1, 2]")},
       {Expect::kFailure, "the updater response is not a JSON object"}},
      {"all endpoints non-2xx",
       {HttpResponse{404, "nope"}, HttpResponse{500, "{}"}},
       {Expect::kFailure, kNoValid}},
      {"non-2xx then a good endpoint",
       {HttpResponse{503, ""}, ok(manifest(R"("version": "0.4.0")", dyn))},
       {Expect::kUpdate, "0.4.0", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"transport failure then a good endpoint is forgotten",
       {std::string("connection refused"), ok(manifest(R"("version": "0.4.0")", dyn))},
       {Expect::kUpdate, "0.4.0", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"transport failure then non-2xx keeps the failure",
       {std::string("connection refused"), HttpResponse{404, ""}},
       {Expect::kFailure, "connection refused"}},
      {"invalid manifest then a good one",
       {ok(manifest(R"("version": "0.4.0")")), ok(manifest(R"("version": "0.5.0")", dyn))},
       {Expect::kUpdate, "0.5.0", "https://cdn/dyn.tar.gz", "SIGDYN"}},
      {"invalid manifest then non-2xx keeps its failure",
       {ok(manifest(R"("version": "0.4.0")")), HttpResponse{404, ""}},
       {Expect::kFailure, kMissingUrl}},
      {"204 stops before later endpoints",
       {HttpResponse{204, ""}, ok("not reached")},
       {Expect::kNoUpdate, ""},
       1},
      {"valid manifest stops the loop",
       {ok(manifest(R"("version": "0.3.0")", dyn)), ok("x")},
       {Expect::kNoUpdate, ""},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> endpoints;
    // Endpoints are numbered by position so that fetch can check it is asked in order.
    for (std::size_t i = 0; i < c.answers.size(); ++i)
      endpoints.push_back("https://e" + std::to_string(i) + ".test/latest.json");
    std::size_t asked = 0;
    auto fetch = [&](const std::string& url) -> Result<HttpResponse> {
      EXPECT_EQ(url, endpoints.at(asked));
      // at() turns a request past the scripted answers into a thrown exception, which fails the
      // case instead of reading past the end.
      const Answer& a = c.answers.at(asked++);
      // A text answer becomes a failed fetch, standing for a transport failure.
      if (const auto* text = std::get_if<std::string>(&a)) return fail(*text);
      return std::get<HttpResponse>(a);
    };
    auto result = check_endpoints(endpoints, kTarget, fetch);
    // A requests value of 0 means every scripted answer must have been used.
    EXPECT_EQ(asked, c.requests ? c.requests : c.answers.size());
    switch (c.expect.kind) {
      case Expect::kNoUpdate:
        ASSERT_TRUE(result) << result.error().text;
        // A successful result that holds an empty optional means no update.
        EXPECT_FALSE(result->has_value());
        break;
      case Expect::kUpdate:
        ASSERT_TRUE(result) << result.error().text;
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ((*result)->version, c.expect.text);
        // The record carries the target's current version next to the offered one.
        EXPECT_EQ((*result)->current_version, "0.3.0");
        EXPECT_EQ((*result)->download_url, c.expect.url);
        EXPECT_EQ((*result)->signature, c.expect.signature);
        break;
      case Expect::kFailure:
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.expect.text);
        break;
    }
  }
}

// Unlike an invalid manifest, a body that is not JSON stops the loop, so the second endpoint is
// never asked.
TEST(CheckEndpoints, BodyNotJsonEndsTheCheckAtOnce) {
  std::size_t asked = 0;
  auto fetch = [&](const std::string&) -> Result<HttpResponse> {
    ++asked;
    return ok("<html>not json</html>");
  };
  auto result = check_endpoints({"https://a.test/x", "https://b.test/x"}, kTarget, fetch);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text.starts_with("the updater response is not JSON"));
  EXPECT_EQ(asked, 1u);
}

// The record keeps notes, pub_date, the platform key that was chosen, and the whole manifest as
// raw_json, unknown members included.
TEST(CheckEndpoints, RecordCarriesManifestFields) {
  auto fetch = [](const std::string&) -> Result<HttpResponse> {
    return ok(R"({"version": "v0.4.0", "notes": "fixes", "pub_date": "2026-12-01T10:00:00Z",
                  "extra": 1, "platforms": {"linux-x86_64-app": {"url": "u", "signature": "s"}}})");
  };
  auto result = check_endpoints({"https://a.test/x"}, kTarget, fetch);
  ASSERT_TRUE(result && result->has_value());
  const UpdateRecord& r = **result;
  EXPECT_EQ(r.notes, "fixes");
  EXPECT_EQ(r.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.platform_key, "linux-x86_64-app");
  EXPECT_EQ(r.raw_json["extra"], 1);
}

}  // namespace
}  // namespace lrk::updates
