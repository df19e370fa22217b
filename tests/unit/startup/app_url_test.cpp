/*
 * Tests two functions. resolve_app_url takes the raw LRK_DESKTOP_APP_URL value, null when unset,
 * and a built-in default, and returns the URL to load with an optional log line.
 * development_origin gives the origin of a loopback development server, or nothing.
 */
#include "app/app_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lrk::app {
namespace {

// This is the built-in default for every resolve_app_url row. Whenever a row falls back to it, its
// href gains a trailing slash.
constexpr const char* kDefault = "https://larkfold.app";

struct Case {
  const char* name;
  std::optional<std::string> value;  // nullopt: LRK_DESKTOP_APP_URL unset
  std::string href;
  // The line is absent for an unset variable, a valid override and invalid UTF-8. An empty or
  // scheme-less value logs why it fell back.
  std::optional<std::string> line;
};

// Surrounding spaces are trimmed before parsing. An override with no path gains a trailing slash,
// while a path already given is kept as it is.
TEST(AppUrl, ResolvesTheOverrideOrFallsBackToTheDefault) {
  const Case cases[] = {
      {"unset", std::nullopt, "https://larkfold.app/", std::nullopt},
      {"empty", "", "https://larkfold.app/",
       "[config] LRK_DESKTOP_APP_URL '' is not a valid URL (missing scheme), using default"},
      {"bare domain", "larkfold.app", "https://larkfold.app/",
       "[config] LRK_DESKTOP_APP_URL 'larkfold.app' is not a valid URL (missing scheme), "
       "using default"},
      {"surrounding spaces", "  https://dev.example.com:5173/app  ",
       "https://dev.example.com:5173/app", std::nullopt},
      {"http", "http://localhost:3000", "http://localhost:3000/", std::nullopt},
      {"file", "file:///srv/app/index.html", "file:///srv/app/index.html", std::nullopt},
      {"invalid UTF-8 counts as unset", "https://\xff\xfe.example/", "https://larkfold.app/",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = resolve_app_url(c.value ? c.value->c_str() : nullptr, kDefault);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->url.href(), c.href);
    EXPECT_EQ(resolved->log_line, c.line);
  }
}

// With no override, the default must parse, or resolution fails with this error text. An override
// that parses never consults the default.
TEST(AppUrl, ABuiltInDefaultThatDoesNotParseIsFatal) {
  auto resolved = resolve_app_url(nullptr, "not a url");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().text, "DEFAULT_APP_URL is a valid URL");
  // An override that parses does not need the default.
  EXPECT_TRUE(resolve_app_url("https://a.example/", "not a url").has_value());
}

TEST(AppUrl, OnlyALoopbackServerOnAPortOfItsOwnIsADevelopmentOrigin) {
  const struct {
    const char* url;
    std::optional<std::string> origin;
  } cases[] = {
      {"http://localhost:5173/", "http://localhost:5173"},
      {"http://LOCALHOST:5173/app/?x=1#y", "http://localhost:5173"},
      {"https://localhost:8443", "https://localhost:8443"},
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"http://[0:0:0:0:0:0:0:1]:3000/", "http://[::1]:3000"},
      {"http://dev:pw@localhost:5173/", "http://localhost:5173"},
      // The scheme's default port: no port of its own.
      {"http://localhost/", std::nullopt},
      {"http://localhost:80/", std::nullopt},
      {"https://localhost:443/", std::nullopt},
      // Not this machine by name, or not only this machine.
      {"http://127.0.0.2:3000/", std::nullopt},
      {"http://app.localhost:3000/", std::nullopt},
      {"http://localhost.example.com:3000/", std::nullopt},
      {"http://192.168.1.5:3000/", std::nullopt},
      {"http://0.0.0.0:3000/", std::nullopt},
      {"https://larkfold.app:8443/", std::nullopt},
      // Not a web origin.
      {"ws://localhost:3000/", std::nullopt},
      {"file:///srv/app/index.html", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto parsed = url::Url::parse(c.url);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(development_origin(*parsed), c.origin);
  }
}

}  // namespace
}  // namespace lrk::app
