// Behaviour of the URL parser that the app URL and the sign-in check rely on, and its failure
// texts.
#include <gtest/gtest.h>

#include "core/url/url.h"

namespace lrk::url {
namespace {

TEST(Url, FailureDescriptions) {
  const struct {
    const char* input;
    const char* error;
  } cases[] = {
      {"", "missing scheme"},
      {"larkfold.app", "missing scheme"},  // a bare domain as typed in a browser
      {"https://", "missing host"},
      {"https://user@/x", "missing host"},
      {"https://larkfold.app:99999/", "invalid port"},
      {"https://larkfold.app:8o/", "invalid port"},
      {"https://exa mple.com/", "invalid host"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1::2::3]/", "invalid IPv6 address"},
      {"https://256.0.0.1/", "invalid IPv4 address"},
      {"https://xn--a/", "invalid host"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().text, c.error) << c.input;
  }
}

TEST(Url, Components) {
  const struct {
    const char* input;
    const char* href;
    const char* hostname;
    bool has_host;
    bool opaque_path;
  } cases[] = {
      // Leading/trailing spaces and C0 controls are stripped, tabs and newlines removed.
      {"  https://Larkfold.APP\t/a\n/b  ", "https://larkfold.app/a/b", "larkfold.app", true, false},
      // A non-special host keeps its case; the scheme does not.
      {"LARKFOLD://Auth-Callback/x", "larkfold://Auth-Callback/x", "Auth-Callback", true, false},
      // Without "//" there is no host, and the path is opaque.
      {"larkfold:auth-callback", "larkfold:auth-callback", "", false, true},
      // An empty host is a host.
      {"file:///etc/hosts", "file:///etc/hosts", "", true, false},
      // Dot segments resolve; percent-escapes in the path stay as written.
      {"https://h/auth/v1/x/../authorize", "https://h/auth/v1/authorize", "h", true, false},
      {"https://h/auth/v1/%61uthorize", "https://h/auth/v1/%61uthorize", "h", true, false},
      {"https://h/a/%2e%2E/b", "https://h/b", "h", true, false},
      // Default ports are removed; IPv4 in other radixes and IPv6 are normalised.
      {"https://h:443/", "https://h/", "h", true, false},
      {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", true, false},
      {"http://[0:0::1]/", "http://[::1]/", "[::1]", true, false},
      // Backslashes are slashes in special URLs only.
      {"https:\\\\h\\a", "https://h/a", "h", true, false},
      {"x://h/a\\b", "x://h/a\\b", "h", true, false},
      // Invalid UTF-8 counts as U+FFFD and is percent-encoded as such.
      {"https://h/\xFF", "https://h/%EF%BF%BD", "h", true, false},
      // IDNA.
      {"https://B\xC3\xBC"
       "cher.example/",
       "https://xn--bcher-kva.example/", "xn--bcher-kva.example", true, false},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().text;
    EXPECT_EQ(url->href(), c.href) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
    EXPECT_EQ(url->has_host(), c.has_host) << c.input;
    EXPECT_EQ(url->has_opaque_path(), c.opaque_path) << c.input;
  }
}

TEST(Url, QueryAndOriginAccessors) {
  auto with_query = Url::parse("https://h/p?a=1#f");
  ASSERT_TRUE(with_query);
  EXPECT_EQ(with_query->query(), "a=1");
  EXPECT_EQ(with_query->search(), "?a=1");
  EXPECT_EQ(with_query->origin(), "https://h");
  EXPECT_TRUE(with_query->is_special());

  auto empty_query = Url::parse("https://h/p?");
  ASSERT_TRUE(empty_query);
  EXPECT_EQ(empty_query->query(), "");  // empty but present
  EXPECT_EQ(empty_query->search(), "");
  EXPECT_NE(*empty_query, *Url::parse("https://h/p"));

  auto no_query = Url::parse("larkfold://auth-callback");
  ASSERT_TRUE(no_query);
  EXPECT_EQ(no_query->query(), std::nullopt);
  EXPECT_EQ(no_query->origin(), "null");
  EXPECT_FALSE(no_query->is_special());
  EXPECT_EQ(no_query->scheme(), "larkfold");
}

TEST(Url, RelativeToBase) {
  auto base = Url::parse("https://larkfold.app/a/b?q#f");
  ASSERT_TRUE(base);
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"c", "https://larkfold.app/a/c"},
      {"../c", "https://larkfold.app/c"},
      {"?x", "https://larkfold.app/a/b?x"},
      {"#y", "https://larkfold.app/a/b?q#y"},
      {"//other.example/z", "https://other.example/z"},
      {"", "https://larkfold.app/a/b?q"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input, &*base);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

}  // namespace
}  // namespace lrk::url
