// URL patterns against web-platform-tests' urlpatterntestdata.json (web-platform-tests,
// BSD 3-Clause; carried in tests/data/wpt). Cases outside the supported
// feature set are skipped by explicit rules, counted and printed.
#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/url/url_pattern.h"
#include "wpt_data.h"

namespace lrk::url {
namespace {

using nlohmann::json;
using test::load_wpt;

// Why a case is not run; empty when it is within the supported feature set.
std::string unsupported_reason(const json& c) {
  const json& pattern = c["pattern"];
  // The "pattern" array holds the constructor arguments, and only its first element is ever passed
  // to make_pattern. A second element, which is a base URL or an options object, puts the whole
  // case out of scope, and so does a dictionary that carries its own baseURL.
  if (pattern.size() != 1) return "pattern with a base URL or with options";
  if (pattern[0].is_object() && pattern[0].contains("baseURL"))
    return "pattern dictionary with a base URL";
  // Numbers, null or arrays given as the pattern are also skipped; only strings and dictionaries
  // go on to make_pattern, and an empty reason means the case runs.
  if (!pattern[0].is_string() && !pattern[0].is_object()) return "pattern of another type";
  return "";
}

// Why the matching part of a case is not run (its pattern part still is).
std::string unsupported_match_reason(const json& c) {
  // The match runs only when the first input is a URL string, optionally followed by a base URL
  // string. An empty inputs array, a dictionary input or a third argument skips just the match,
  // while the pattern is still checked.
  const json& inputs = c["inputs"];
  if (inputs.empty() || !inputs[0].is_string()) return "input given as a dictionary";
  if (inputs.size() > 2 || (inputs.size() == 2 && !inputs[1].is_string()))
    return "input with options";
  // A string in expected_match names an error the script API raises on these inputs, so there is
  // no match result here to compare.
  if (c.contains("expected_match") && c["expected_match"].is_string())
    return "input error raised by the script API";
  return "";
}

// A pattern from its constructor string (read as the standard reads it), or from a dictionary.
Result<UrlPattern> make_pattern(const json& given) {
  // A string is read with the standard's defaults, not the access policy's, because the expected
  // component texts in the data follow the standard reading.
  if (given.is_string())
    return UrlPattern::parse(given.get<std::string>(), PatternDefaults::kStandard);
  // Each dictionary member that is present is copied into the init field of the same name; absent
  // members leave their field unset for from_init.
  UrlPatternInit init;
  const std::pair<const char*, std::optional<std::string>*> fields[] = {
      {"protocol", &init.protocol}, {"username", &init.username}, {"password", &init.password},
      {"hostname", &init.hostname}, {"port", &init.port},         {"pathname", &init.pathname},
      {"search", &init.search},     {"hash", &init.hash},
  };
  for (const auto& [name, field] : fields) {
    if (given.contains(name)) *field = given[name].get<std::string>();
  }
  return UrlPattern::from_init(init);
}

TEST(UrlPatternConformance, UrlPatternTestData) {
  const json data = load_wpt("urlpatterntestdata.json");
  int run = 0, matches_run = 0;
  std::map<std::string, int> skipped, skipped_matches;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    const std::string reason = unsupported_reason(c);
    if (!reason.empty()) {
      ++skipped[reason];
      continue;
    }
    // The pattern and inputs are attached to every failure reported below, so a failing case can
    // be found in the data.
    SCOPED_TRACE("pattern=" + c["pattern"].dump() + " inputs=" + c.value("inputs", json()).dump());
    auto pattern = make_pattern(c["pattern"][0]);
    // A regular-expression group is refused when parsed, with an error starting "unsupported
    // pattern feature". Such refusals count as skips, not as run cases, even where the data
    // expects the constructor to fail.
    if (!pattern && pattern.error().text.starts_with("unsupported pattern feature")) {
      ++skipped["regular-expression group (refused when parsed)"];
      continue;
    }
    ++run;
    // "error" means the constructor must fail; any refusal that reaches this point satisfies it,
    // whatever its text.
    if (c["expected_obj"] == "error") {
      EXPECT_FALSE(pattern.has_value()) << "pattern parsed but should not";
      continue;
    }
    if (!pattern) {
      ADD_FAILURE() << "pattern refused: " << pattern.error().text;
      continue;
    }
    // The normalised text of every component; without an expected object, a dictionary pattern
    // is its own expectation.
    const json empty_components = c.value("exactly_empty_components", json::array());
    // Each component's expected text is chosen in this order: the expected_obj entry, then "" if
    // the component is listed in exactly_empty_components, then the dictionary's own value when
    // there is no expected_obj, and otherwise "*". For example, a dictionary {pathname: "/a"} with
    // no expected_obj expects pathname "/a" and "*" for every other component.
    for (size_t i = 0; i < UrlPattern::kComponentNames.size(); ++i) {
      const std::string name(UrlPattern::kComponentNames[i]);
      std::string expected = "*";
      if (c.contains("expected_obj") && c["expected_obj"].contains(name)) {
        expected = c["expected_obj"][name];
      } else if (std::find(empty_components.begin(), empty_components.end(), name) !=
                 empty_components.end()) {
        expected = "";
      } else if (!c.contains("expected_obj") && c["pattern"][0].is_object() &&
                 c["pattern"][0].contains(name)) {
        expected = c["pattern"][0][name];
      }
      EXPECT_EQ(pattern->component_pattern(i), expected) << "component " << name;
    }
    // Cases without inputs check only the pattern's component texts.
    if (!c.contains("inputs")) continue;
    if (const std::string why = unsupported_match_reason(c); !why.empty()) {
      ++skipped_matches[why];
      continue;
    }
    ++matches_run;
    // Matching against the parsed input URL.
    const json& inputs = c["inputs"];
    std::optional<Url> base;
    // The second input is the base URL. When it does not parse, the input counts as failing too,
    // instead of being parsed with no base.
    if (inputs.size() == 2) {
      auto b = Url::parse(inputs[1].get<std::string>());
      if (b) base = *b;
    }
    auto url = (inputs.size() == 2 && !base)
                   ? Result<Url>(fail("invalid base"))
                   : Url::parse(inputs[0].get<std::string>(), base ? &*base : nullptr);
    const json& expected = c["expected_match"];
    // An input URL that does not parse is right only when expected_match is null.
    if (!url) {
      EXPECT_TRUE(expected.is_null()) << "input URL did not parse: " << url.error().text;
      continue;
    }
    const auto match = pattern->exec(*url);
    // test and exec must agree on every URL, whether it matches or not.
    EXPECT_EQ(pattern->test(*url), match.has_value());
    if (expected.is_null()) {
      EXPECT_FALSE(match.has_value()) << "matched but should not";
      continue;
    }
    if (!match) {
      ADD_FAILURE() << "did not match";
      continue;
    }
    // (*match)[i] lines up with kComponentNames[i], and components absent from expected_match are
    // not compared. Groups are turned into a JSON object, with an unmatched optional group as
    // null, so the comparison is by name and ignores order.
    for (size_t i = 0; i < UrlPattern::kComponentNames.size(); ++i) {
      const std::string name(UrlPattern::kComponentNames[i]);
      if (!expected.contains(name)) continue;
      const auto& got = (*match)[i];
      EXPECT_EQ(got.input, expected[name]["input"]) << "component " << name;
      json groups = json::object();
      for (const auto& [group, value] : got.groups) groups[group] = value ? json(*value) : json();
      EXPECT_EQ(groups, expected[name]["groups"]) << "component " << name;
    }
  }
  // Skips are printed per reason, so cases left out stay visible in the log instead of passing
  // silently.
  int total_skipped = 0;
  for (const auto& [reason, count] : skipped) {
    std::printf("urlpatterntestdata: skipped %d (feature not supported: %s)\n", count,
                reason.c_str());
    total_skipped += count;
  }
  std::printf("urlpatterntestdata: %d cases run, %d skipped\n", run, total_skipped);
  int total_matches_skipped = 0;
  for (const auto& [reason, count] : skipped_matches) {
    std::printf(
        "urlpatterntestdata: pattern checked, match skipped %d (feature not supported: %s)\n",
        count, reason.c_str());
    total_matches_skipped += count;
  }
  std::printf("urlpatterntestdata: %d matches run, %d skipped\n", matches_run,
              total_matches_skipped);
}

}  // namespace
}  // namespace lrk::url
