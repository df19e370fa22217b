#include "app/app_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lrk::app {
namespace {

constexpr const char* kDefault = "https://larkfold.app";

struct Case {
  const char* name;
  std::optional<std::string> value;  // nullopt: LRK_DESKTOP_APP_URL unset
  std::string href;
  std::optional<std::string> line;
};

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

TEST(AppUrl, ABuiltInDefaultThatDoesNotParseIsFatal) {
  auto resolved = resolve_app_url(nullptr, "not a url");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().text, "DEFAULT_APP_URL is a valid URL");
  // An override that parses does not need the default.
  EXPECT_TRUE(resolve_app_url("https://a.example/", "not a url").has_value());
}

}  // namespace
}  // namespace lrk::app
