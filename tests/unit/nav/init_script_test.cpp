/*
 * Checks the text that build_init_script produces from a parsed app URL and a host list: four
 * global assignments, each ended by a newline and always in the same order, followed by the
 * embedded link-interception script unchanged.
 */
#include "nav/init_script.h"

#include <gtest/gtest.h>

#include "nav/allowlist.h"

namespace lrk::embedded {
extern const std::string_view kLinkInterceptScript;
}

namespace lrk::nav {
namespace {

TEST(InitScript, PreludeByteForByteThenTheInterceptionScript) {
  const std::vector<std::string> hosts{"larkfold.app", "*.larkfold.app", "larkfold.supabase.co",
                                       "larkfold.localhost"};
  struct Case {
    std::string app_url;
    std::string first_line;
  } cases[] = {
      {"https://larkfold.app", R"(window.__LRK_APP_URL__ = "https://larkfold.app/";)"},
      {"https://larkfold.app/app/", R"(window.__LRK_APP_URL__ = "https://larkfold.app/app/";)"},
      // A quotation mark and a backslash must be escaped; "/" and non-ASCII stay as they are.
      {"lrk-dev:/a\"b\\c/é", R"(window.__LRK_APP_URL__ = "lrk-dev:/a%22b\\c/%C3%A9";)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_url);
    auto app_url = url::Url::parse(c.app_url);
    ASSERT_TRUE(app_url.has_value());
    const std::string expected =
        c.first_line + "\n" +
        R"(window.__LRK_ALLOWED_HOSTS__ = ["larkfold.app","*.larkfold.app","larkfold.supabase.co","larkfold.localhost"];)"
        "\n"
        "window.__LRK_DESKTOP_INSET__ = 28;\n"
        "window.__LRK_NATIVE_OAUTH__ = true;\n" +
        std::string(embedded::kLinkInterceptScript);
    EXPECT_EQ(build_init_script(*app_url, hosts), expected);
  }
}

// Hosts are written as JSON strings: the quote and the backslash gain a backslash, the tab becomes
// \t, and "/" and non-ASCII letters pass through.
TEST(InitScript, HostsWithCharactersThatJsonEscapes) {
  auto app_url = url::Url::parse("https://larkfold.app/");
  ASSERT_TRUE(app_url.has_value());
  const auto script = build_init_script(*app_url, {"a\"b", "c\\d", "tab\there", "ünï/x"});
  EXPECT_NE(script.find(R"(window.__LRK_ALLOWED_HOSTS__ = ["a\"b","c\\d","tab\there","ünï/x"];)"
                        "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace lrk::nav
