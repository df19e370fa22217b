// The access policy's two remote patterns and the policy's reading of constructor strings.
#include <gtest/gtest.h>

#include "core/url/url_pattern.h"

namespace lrk::url {
namespace {

// A URL that does not parse records a test failure and counts as no match, so the rest of the case
// table still runs.
bool matches(const UrlPattern& pattern, const char* url_text) {
  auto url = Url::parse(url_text);
  EXPECT_TRUE(url.has_value()) << url_text;
  return url && pattern.test(*url);
}

TEST(UrlPattern, ProductOriginAndSubdomainPatterns) {
  // parse without a defaults argument is the access policy reading, the one the next test compares
  // with kStandard.
  auto origin = UrlPattern::parse("https://larkfold.app/*");
  auto subdomains = UrlPattern::parse("https://*.larkfold.app/*");
  ASSERT_TRUE(origin) << origin.error().text;
  ASSERT_TRUE(subdomains) << subdomains.error().text;
  // Every URL is checked against both patterns. The origin pattern needs the exact host, default
  // port and https scheme; the subdomain one needs at least a "." before the product host. Hosts
  // that only contain or follow the name, and names placed in userinfo, path, query or fragment,
  // match neither.
  const struct {
    const char* url;
    bool origin;
    bool subdomains;
  } cases[] = {
      {"https://larkfold.app", true, false},
      {"https://larkfold.app/", true, false},
      {"https://LARKFOLD.app/inbox/3?tab=a#top", true, false},
      {"https://larkfold.app:443/x", true, false},  // the default port is no port
      {"https://larkfold.app./x", false, false},    // a trailing dot is another host
      {"https://a.larkfold.app/", false, true},
      {"https://a.b.larkfold.app/x", false, true},
      // "*" matches the empty text, as in the URL Pattern standard; such a host cannot resolve.
      {"https://.larkfold.app/", false, true},
      {"http://larkfold.app/", false, false},
      {"http://a.larkfold.app/", false, false},
      {"wss://larkfold.app/", false, false},
      {"https://larkfold.app.evil.example/", false, false},
      {"https://evil-larkfold.app/", false, false},
      {"https://evillarkfold.app/", false, false},
      {"https://larkfold.app@evil.example/", false, false},
      {"https://a.larkfold.app@evil.example/", false, false},
      {"https://evil.example/larkfold.app/", false, false},
      {"https://evil.example/?larkfold.app", false, false},
      {"https://evil.example/#.larkfold.app", false, false},
      // A port the pattern does not name is refused: only the default port matches.
      {"https://larkfold.app:8443/", false, false},
      {"https://a.larkfold.app:8443/", false, false},
      // Credentials do not change the host; the patterns do not look at them.
      {"https://user:pw@larkfold.app/", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(*origin, c.url), c.origin) << c.url;
    EXPECT_EQ(matches(*subdomains, c.url), c.subdomains) << c.url;
  }
}

TEST(UrlPattern, AccessPolicyDefaultsForPathSearchAndHash) {
  // The cases show where the policy reading is wider than the standard one. A bare "/" path
  // matches every path, and an empty "?" or "#" matches any search or hash. A named path or search
  // still has to match exactly under both readings.
  const struct {
    const char* pattern;
    const char* url;
    bool policy;    // PatternDefaults::kAccessPolicy
    bool standard;  // PatternDefaults::kStandard
  } cases[] = {
      {"https://larkfold.app", "https://larkfold.app/deep/path?q#h", true, true},
      {"https://larkfold.app/", "https://larkfold.app/deep/path", true, false},
      {"https://larkfold.app/", "https://larkfold.app/?q", true, true},
      {"https://larkfold.app/x", "https://larkfold.app/x?q#h", true, true},
      {"https://larkfold.app/x", "https://larkfold.app/y", false, false},
      {"https://larkfold.app/x?", "https://larkfold.app/x?q", true, false},
      {"https://larkfold.app/x#", "https://larkfold.app/x#h", true, false},
      {"https://larkfold.app/x?a=1", "https://larkfold.app/x?a=2", false, false},
  };
  for (const auto& c : cases) {
    // Each pattern is parsed twice, once per reading, and both results must parse before either is
    // matched.
    auto policy = UrlPattern::parse(c.pattern);
    auto standard = UrlPattern::parse(c.pattern, PatternDefaults::kStandard);
    ASSERT_TRUE(policy && standard) << c.pattern;
    EXPECT_EQ(matches(*policy, c.url), c.policy) << c.pattern << " " << c.url;
    EXPECT_EQ(matches(*standard, c.url), c.standard) << c.pattern << " " << c.url;
  }
}

// A named group stops at "/", so ":id" does not take "12/x", while ":rest*" spans segments. The
// "?", "*" and "+" modifiers, "{...}" groups and the "(.*)" group are accepted. A port written in
// the pattern must match exactly, an omitted port accepts only the default, and ":*" accepts any
// port.
TEST(UrlPattern, SupportedSyntax) {
  const struct {
    const char* pattern;
    const char* url;
    bool match;
  } cases[] = {
      {"https://larkfold.app/books/:id", "https://larkfold.app/books/12", true},
      {"https://larkfold.app/books/:id", "https://larkfold.app/books/12/x", false},
      {"https://larkfold.app/books/:id?", "https://larkfold.app/books", true},
      {"https://larkfold.app/a/:rest*", "https://larkfold.app/a/b/c", true},
      {"https://larkfold.app/a/:rest+", "https://larkfold.app/a", false},
      {"https://larkfold.app/a{/b}?", "https://larkfold.app/a/b", true},
      {"https://larkfold.app/a{/b}?", "https://larkfold.app/a/c", false},
      {"https://larkfold.app/(.*)", "https://larkfold.app/anything", true},
      {"http{s}?://larkfold.app/*", "http://larkfold.app/x", true},
      {"https://larkfold.app:8443/*", "https://larkfold.app:8443/x", true},
      {"https://larkfold.app:8443/*", "https://larkfold.app/x", false},
      {"https://larkfold.app:*/*", "https://larkfold.app:8443/x", true},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern, PatternDefaults::kStandard);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().text;
    EXPECT_EQ(matches(*pattern, c.url), c.match) << c.pattern << " " << c.url;
  }
}

// exec returns one result per component in kComponentNames order; here index 3 holds the hostname
// groups and index 5 the pathname groups, where the unnamed "*" gets the name "0".
TEST(UrlPattern, GroupsOfAMatch) {
  auto pattern = UrlPattern::parse("https://:sub.larkfold.app/books/:id/*");
  ASSERT_TRUE(pattern);
  auto url = Url::parse("https://eu.larkfold.app/books/12/pages/3");
  ASSERT_TRUE(url);
  auto match = pattern->exec(*url);
  ASSERT_TRUE(match);
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ((*match)[3].groups, (Groups{{"sub", "eu"}}));
  EXPECT_EQ((*match)[5].groups, (Groups{{"id", "12"}, {"0", "pages/3"}}));
}

// An error starting "unsupported pattern feature" marks a regular-expression group other than
// "(.*)". An error starting "invalid pattern" marks a missing scheme, a repeated group name, an
// unclosed brace, a port above 65535 or a space in the host.
TEST(UrlPattern, RefusedPatterns) {
  const struct {
    const char* pattern;
    const char* error_start;
  } cases[] = {
      {"https://larkfold.app/(\\d+)", "unsupported pattern feature"},
      {"https://(a|b).larkfold.app/*", "unsupported pattern feature"},
      {"larkfold.app/*", "invalid pattern"},  // no scheme: not an absolute URL pattern
      {"https://larkfold.app/:id/:id", "invalid pattern"},
      {"https://larkfold.app/{a", "invalid pattern"},
      {"https://larkfold.app:99999/", "invalid pattern"},
      {"https://exa mple.com/", "invalid pattern"},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_FALSE(pattern.has_value()) << c.pattern;
    EXPECT_TRUE(pattern.error().text.starts_with(c.error_start))
        << c.pattern << ": " << pattern.error().text;
  }
}

// A path of 2^20 'a' characters is matched by "*" and by a repeated ":seg+" group.
TEST(UrlPattern, LongInputsMatchWithoutDeepRecursion) {
  // A page URL of a megabyte, against patterns with wildcards and repeated groups.
  const std::string path(1 << 20, 'a');
  auto url = Url::parse("https://x.larkfold.app/" + path + "/b");
  ASSERT_TRUE(url);
  auto wildcard = UrlPattern::parse("https://*.larkfold.app/*");
  auto repeated = UrlPattern::parse("https://*.larkfold.app/:seg+/c");
  ASSERT_TRUE(wildcard && repeated);
  EXPECT_TRUE(wildcard->test(*url));
  // The repeated group must fail, because the path ends in "/b" and the pattern requires "/c".
  EXPECT_FALSE(repeated->test(*url));
}

}  // namespace
}  // namespace lrk::url
