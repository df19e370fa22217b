// The URL parser, serialiser and getters against web-platform-tests' urltestdata.json,
// toascii.json and percent-encoding.json (web-platform-tests, BSD 3-Clause; carried in
// tests/data/wpt with the licence and origin).
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/url/url.h"
#include "wpt_data.h"

namespace lrk::url {
namespace {

using test::load_wpt;

// Inputs whose expectations need Unicode data newer than the ICU on this system (ICU 72 carries
// Unicode 15.0; these mappings changed in the IDNA tables of Unicode 15.1 and later).
const std::set<std::string> kNeedsNewerUnicode = {
    "look\u180Eout.net", "look\u206Bout.net", "\u04C0.com",     "\U0002F868.com",
    "\u2183.com",        "\u1E9E.com",        "\u1E9E.foo.com",
};

// ASCII domains with an "xn--" label that is not valid IDNA. This copy of the data expects them to
// pass through unvalidated; the parser validates such labels as the web view (through ICU) and
// node's URL do, so a host the web view would refuse is never taken as an allowed one. These
// inputs are checked to fail.
const std::set<std::string> kInvalidPunycodeRefused = {
    // urltestdata.json
    "http://a.b.c.xn--pokxncvks",
    "http://10.0.0.xn--pokxncvks",
    "http://a.b.c.XN--pokxncvks",
    "http://a.b.c.Xn--pokxncvks",
    "http://10.0.0.XN--pokxncvks",
    "http://10.0.0.xN--pokxncvks",
    "file://xn--/p",
    "https://xn--/",
    // toascii.json
    "xn--a",
    "xn--a.xn--zca",
    "xn--ls8h=",
    "xn--1ug.example",
    "xn--a-yoc",
    "xn--zn7c.com",
    "xn--0.com",
};

std::string describe(const nlohmann::json& c) {
  return "input=" + c["input"].dump() + " base=" + c.value("base", nlohmann::json()).dump();
}

TEST(UrlConformance, UrlTestData) {
  const auto data = load_wpt("urltestdata.json");
  int checked = 0, skipped = 0;
  for (const auto& c : data) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c["input"];
    if (kNeedsNewerUnicode.contains(input)) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE(describe(c));
    const bool refused = kInvalidPunycodeRefused.contains(input);
    std::optional<Url> base;
    if (c.contains("base") && c["base"].is_string()) {
      auto parsed_base = Url::parse(c["base"].get<std::string>());
      if (!parsed_base) {
        ADD_FAILURE() << "base does not parse";
        continue;
      }
      base = *parsed_base;
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    ++checked;
    if (c.value("failure", false) || refused) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href() : "");
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed: " << url.error().text;
      continue;
    }
    EXPECT_EQ(url->href(), c["href"]);
    if (c.contains("origin")) {
      EXPECT_EQ(url->origin(), c["origin"]);
    }
    EXPECT_EQ(url->protocol(), c["protocol"]);
    EXPECT_EQ(url->username(), c["username"]);
    EXPECT_EQ(url->password(), c["password"]);
    EXPECT_EQ(url->host(), c["host"]);
    EXPECT_EQ(url->hostname(), c["hostname"]);
    EXPECT_EQ(url->port(), c["port"]);
    EXPECT_EQ(url->pathname(), c["pathname"]);
    EXPECT_EQ(url->search(), c["search"]);
    EXPECT_EQ(url->hash(), c["hash"]);
    // The serialisation is itself a URL that parses back to the same value.
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again.has_value()) << again.error().text;
    EXPECT_EQ(*again, *url) << again->href();
  }
  std::printf("urltestdata: %d cases checked, %d skipped (Unicode data of ICU too old)\n", checked,
              skipped);
}

// toascii.json: domain to ASCII as the host of a special URL, and as an opaque host.
TEST(UrlConformance, ToAscii) {
  const auto data = load_wpt("toascii.json");
  int checked = 0, skipped = 0;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    if (kNeedsNewerUnicode.contains(input)) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE("input=" + c["input"].dump());
    auto url = Url::parse("https://" + input + "/x");
    ++checked;
    if (c["output"].is_null() || kInvalidPunycodeRefused.contains(input)) {
      EXPECT_FALSE(url.has_value()) << url->href();
    } else {
      if (!url) {
        ADD_FAILURE() << "failed: " << url.error().text;
        continue;
      }
      EXPECT_EQ(url->host(), c["output"]);
      EXPECT_EQ(url->hostname(), c["output"]);
      EXPECT_EQ(url->pathname(), "/x");
      EXPECT_EQ(url->href(), "https://" + c["output"].get<std::string>() + "/x");
    }
  }
  std::printf("toascii: %d cases checked, %d skipped (Unicode data of ICU too old)\n", checked,
              skipped);
}

// percent-encoding.json: only the UTF-8 column applies (this program's documents are UTF-8);
// the code points go through a special URL's query and must come out as the expected escapes.
TEST(UrlConformance, PercentEncoding) {
  const auto data = load_wpt("percent-encoding.json");
  for (const auto& c : data) {
    if (!c.is_object() || !c["output"].contains("utf-8")) continue;
    const std::string input = c["input"];
    SCOPED_TRACE("input=" + c["input"].dump());
    auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url.has_value()) << url.error().text;
    EXPECT_EQ(url->search(), "?" + c["output"]["utf-8"].get<std::string>());
  }
}

}  // namespace
}  // namespace lrk::url
