#pragma once
// URL patterns in the constructor-string syntax of the URL Pattern standard
// ("https://*.example.com/*"): fixed text, "*", named groups ":name", "{...}" groups with the
// modifiers "?", "*" and "+". Regular-expression groups such as "(\\d+)" are refused when the
// pattern is parsed; the only ones accepted are those equal to a wildcard ("(.*)").
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/url/pattern_matcher.h"
#include "core/url/url.h"

namespace lrk::url {

// How components that a constructor string leaves out or leaves empty are filled in.
enum class PatternDefaults {
  // The access policy's reading: an absent or empty search or hash, and an absent or empty
  // pathname or one that is exactly "/", match anything ("*").
  kAccessPolicy,
  // The URL Pattern standard's reading, unchanged.
  kStandard,
};

// What one component of a URL matched: the component's text and the value of each group.
struct PatternComponentMatch {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// A pattern given component by component, as the URL Pattern standard's dictionary form (without
// a base URL). A component left out matches anything.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  static constexpr std::array<std::string_view, 8> kComponentNames = {
      "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

  // The error text is short: "invalid pattern: ..." or, for a pattern that uses a feature this
  // implementation does not offer, starts with "unsupported pattern feature".
  [[nodiscard]] static Result<UrlPattern> parse(
      std::string_view constructor_string,
      PatternDefaults defaults = PatternDefaults::kAccessPolicy);

  [[nodiscard]] static Result<UrlPattern> from_init(const UrlPatternInit& given);

  [[nodiscard]] bool test(const Url& url) const { return exec(url).has_value(); }
  // One entry per component, in kComponentNames order; nullopt when the URL does not match.
  [[nodiscard]] std::optional<std::array<PatternComponentMatch, 8>> exec(const Url& url) const;

  // The normalised pattern text of a component, by index into kComponentNames.
  const std::string& component_pattern(size_t index) const { return components_[index].pattern; }

 private:
  struct Component {
    std::string pattern;
    detail::ComponentMatcher matcher;
  };
  [[nodiscard]] static Result<UrlPattern> compile(std::map<size_t, std::u32string> init);
  explicit UrlPattern(std::vector<Component> components) : components_(std::move(components)) {}

  std::vector<Component> components_;
};

}  // namespace lrk::url
