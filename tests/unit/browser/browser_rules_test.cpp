/*
 * Checks the rules used on the browser side. These cover download and title file names and a
 * free-name search, product origin matching, trimming URLs for logs, remembered permission
 * answers, zoom steps and the zoom file, a restart budget, and spelling languages from locale
 * names.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/browser/download_name.h"
#include "core/browser/log_url.h"
#include "core/browser/product_hosts.h"
#include "core/browser/product_origin.h"
#include "core/browser/remembered_answers.h"
#include "core/browser/restart_budget.h"
#include "core/browser/spelling_languages.h"
#include "core/browser/zoom_steps.h"

namespace lrk::browser {
namespace {

// Only the part after the last '/' or '\' is kept, with control characters, leading dots and
// spaces, and trailing dots and spaces removed. When nothing is left the name is "download";
// ".hidden" becomes "hidden".
TEST(SafeFileName, KeepsOnlyAHarmlessLastComponent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\win.ini", "win.ini"},
      {"dir/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"...", "download"},
      {".hidden", "hidden"},
      {"a\nb\tc\x7f"
       "d.txt",
       "abcd.txt"},
      {"name. ", "name"},
      {"  spaced name.txt", "spaced name.txt"},
      {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
}

TEST(SafeFileName, ShortensLongNamesKeepingTheExtensionAndWholeCharacters) {
  std::string long_name;
  // 150 two-byte é plus ".zip" is 304 bytes. The result must fit 200 bytes and still end with a
  // whole é followed by ".zip", so the cut falls on a character boundary before the extension.
  for (int i = 0; i < 150; ++i) long_name += "\xc3\xa9";  // 300 bytes
  const std::string name = safe_file_name(long_name + ".zip");
  EXPECT_LE(name.size(), 200u);
  EXPECT_TRUE(name.ends_with("\xc3\xa9.zip")) << name;
}

TEST(TitledFileName, ATitleNamesOneFileWithTheExtension) {
  // Separators become '_' before leading dots are stripped. "../../.bashrc" becomes
  // ".._.._.bashrc", then "_.._.bashrc", and ".pdf" is appended. A title with nothing left takes
  // the fallback name "larkfold".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Weekly plan", "Weekly plan.pdf"},
      // A separator is part of the title, not a folder.
      {"Q3/Q4 plan", "Q3_Q4 plan.pdf"},
      {"../../.bashrc", "_.._.bashrc.pdf"},
      {"a\\b", "a_b.pdf"},
      {"v1.2", "v1.2.pdf"},
      {"Draft. ", "Draft.pdf"},
      {" .hidden", "hidden.pdf"},
      {"tab\there\n", "tabhere.pdf"},
      // Nothing left: the fallback.
      {"", "larkfold.pdf"},
      {" . ", "larkfold.pdf"},
      {"\x01\x02", "larkfold.pdf"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(titled_file_name(in, ".pdf", "larkfold"), out) << in;
  }
}

TEST(TitledFileName, ALongTitleIsShortenedAndKeepsTheExtension) {
  std::string title;
  for (int i = 0; i < 150; ++i) title += "\xc3\xa9";  // 300 bytes
  // " v1.2" is at the end of the long title, so the kept extension is the ".pdf" given, not ".2";
  // the result still ends with a whole é.
  const std::string name = titled_file_name(title + " v1.2", ".pdf", "larkfold");
  EXPECT_LE(name.size(), 200u);
  EXPECT_TRUE(name.ends_with("\xc3\xa9.pdf")) << name;
}

// The counter skips every taken number: "a.txt" and "a (1).txt" are taken, so the result is "a
// (2).txt". It goes before the last extension only, so "x.tar.gz" becomes "x.tar (1).gz".
TEST(UnusedFileName, CountsUpBeforeTheExtension) {
  std::set<std::string> taken = {"a.txt", "a (1).txt", "noext", "x.tar.gz"};
  auto is_taken = [&](const std::string& n) { return taken.contains(n); };
  EXPECT_EQ(unused_file_name("fresh.txt", is_taken), "fresh.txt");
  EXPECT_EQ(unused_file_name("a.txt", is_taken), "a (2).txt");
  EXPECT_EQ(unused_file_name("noext", is_taken), "noext (1)");
  EXPECT_EQ(unused_file_name("x.tar.gz", is_taken), "x.tar (1).gz");
}

// A URL matches only over https, with the host compared case-insensitively and any port.
// "*.larkfold.app" matches subdomains at any depth but not look-alikes. A blob URL is judged by
// the origin inside it. exact_hosts lists only entries without a wildcard, in their given order.
TEST(ProductOrigins, HttpsOnListedHostsOnly) {
  const ProductOrigins origins({"larkfold.app", "*.larkfold.app", "larkfold.supabase.co"});
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://larkfold.app/", true},
      {"https://LARKFOLD.app/x", true},
      {"https://app.larkfold.app:8443/x", true},
      {"https://a.b.larkfold.app/", true},
      {"https://larkfold.supabase.co/auth", true},
      {"http://larkfold.app/", false},
      {"https://evillarkfold.app/", false},
      {"https://larkfold.app.evil.com/", false},
      {"https://example.org/", false},
      {"blob:https://larkfold.app/0a1b", true},
      {"blob:https://example.org/0a1b", false},
      {"blob:null/0a1b", false},
      {"data:text/plain,hi", false},
      {"about:blank", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(origins.contains(url), expected) << url;
  EXPECT_EQ(origins.exact_hosts(),
            (std::vector<std::string>{"larkfold.app", "larkfold.supabase.co"}));
}

TEST(ProductHosts, TheSignInHostIsNotTheProducts) {
  const std::vector<std::string> allowlist = {"larkfold.app", "*.larkfold.app",
                                              "Larkfold.Supabase.co", "larkfold.localhost"};
  // product_hosts removes the sign-in host without regard to case ("Larkfold.Supabase.co" goes)
  // and keeps the other entries in order.
  const ProductOrigins origins(product_hosts(allowlist, "larkfold.supabase.co"));
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://larkfold.supabase.co/auth/v1/authorize", false},
      {"https://LARKFOLD.SUPABASE.CO/", false},
      {"blob:https://larkfold.supabase.co/0a1b", false},
      {"https://larkfold.app/", true},
      {"https://app.larkfold.app/", true},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(origins.contains(url), expected) << url;
  EXPECT_EQ(origins.exact_hosts(),
            (std::vector<std::string>{"larkfold.app", "larkfold.localhost"}));
  // Without a sign-in host nothing is left out.
  EXPECT_EQ(product_hosts(allowlist, ""), allowlist);
}

// The trusted development origin must match in scheme, host and port; only the host ignores case.
// A blob URL inside it matches too. Without a second argument trusted_origin is empty.
TEST(ProductOrigins, ATrustedDevelopmentOriginIsOneExactOrigin) {
  const ProductOrigins origins({"larkfold.app", "*.larkfold.app"}, "http://localhost:5173");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://localhost:5173/", true},          {"http://LOCALHOST:5173/app?x#y", true},
      {"blob:http://localhost:5173/0a1b", true}, {"https://larkfold.app/", true},
      {"http://localhost:5174/", false},         {"http://localhost/", false},
      {"https://localhost:5173/", false},        {"http://127.0.0.1:5173/", false},
      {"ws://localhost:5173/", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(origins.contains(url), expected) << url;
  EXPECT_EQ(origins.trusted_origin(), "http://localhost:5173");
  EXPECT_FALSE(ProductOrigins({"larkfold.app"}).trusted_origin());
}

TEST(OriginOf, SchemeHostAndNonDefaultPort) {
  // The host is lowercased, the default port 443 is dropped and a non-default port such as 8080 is
  // kept. A blob URL gives its inner origin, while data and lrk-asset URLs give no origin.
  EXPECT_EQ(origin_of("https://Larkfold.app/a?b#c"), "https://larkfold.app");
  EXPECT_EQ(origin_of("https://larkfold.app:443/"), "https://larkfold.app");
  EXPECT_EQ(origin_of("http://localhost:8080/x"), "http://localhost:8080");
  EXPECT_EQ(origin_of("blob:https://larkfold.app/id"), "https://larkfold.app");
  EXPECT_EQ(origin_of("data:text/html,x"), std::nullopt);
  EXPECT_EQ(origin_of("lrk-asset://localhost/index.html"), std::nullopt);
}

TEST(LoggableUrl, LeavesOutWhatMayCarryTokens) {
  // User info, query and fragment are dropped, while the port and path are kept. A data URL shows
  // only its scheme and text that does not parse as a URL is replaced.
  EXPECT_EQ(loggable_url("https://user:pw@larkfold.app:8443/files/a.pdf?sig=secret#frag"),
            "https://larkfold.app:8443/files/a.pdf");
  EXPECT_EQ(loggable_url("https://larkfold.app/auth/callback?code=xyz"),
            "https://larkfold.app/auth/callback");
  EXPECT_EQ(loggable_url("data:text/plain,secret"), "data:...");
  EXPECT_EQ(loggable_url("nonsense"), "(not a URL)");
}

TEST(LoggableUrl, AHugeUrlGivesAShortLine) {
  // 16 << 20 is a 16 MiB path. The path, counted with its leading '/', is shown up to 160
  // characters. A longer one is cut to '/' plus 159 characters followed by "...".
  const std::string long_path(16 << 20, 'a');
  const std::string shown = "https://larkfold.app/" + std::string(159, 'a') + "...";
  EXPECT_EQ(loggable_url("https://larkfold.app/" + long_path), shown);
  EXPECT_EQ(loggable_url("https://larkfold.app/" + long_path + "?q=1"), shown);
  // A long query alone is left out like any query; a path of 160 characters is shown whole.
  EXPECT_EQ(loggable_url("https://larkfold.app/x?" + long_path), "https://larkfold.app/x");
  EXPECT_EQ(loggable_url("https://larkfold.app/" + std::string(159, 'b')),
            "https://larkfold.app/" + std::string(159, 'b'));
}

// Answers are looked up by origin and permission together, so the same permission on another
// origin finds nothing.
TEST(PermissionAnswers, RoundTripsAndIgnoresDamage) {
  PermissionAnswers answers;
  answers.remember("https://larkfold.app", "camera", Answer::kAllow);
  answers.remember("https://larkfold.app", "microphone", Answer::kDeny);
  const auto back = PermissionAnswers::parse(answers.serialize());
  EXPECT_EQ(back.find("https://larkfold.app", "camera"), Answer::kAllow);
  EXPECT_EQ(back.find("https://larkfold.app", "microphone"), Answer::kDeny);
  EXPECT_EQ(back.find("https://larkfold.app", "geolocation"), std::nullopt);
  EXPECT_EQ(back.find("https://other.app", "camera"), std::nullopt);

  // Each damaged form yields an empty store, not an exception. These are empty or cut-off text, a
  // top level that is not an object, version 2, an array of answers, an origin mapped to a plain
  // string, and an unknown answer word.
  for (const char* damaged :
       {"", "{", "[]", "{\"version\":2,\"answers\":{\"o\":{\"camera\":\"allow\"}}}",
        "{\"version\":1,\"answers\":[]}", "{\"version\":1,\"answers\":{\"o\":\"allow\"}}",
        "{\"version\":1,\"answers\":{\"o\":{\"camera\":\"yes\"}}}"}) {
    EXPECT_EQ(PermissionAnswers::parse(damaged).find("o", "camera"), std::nullopt) << damaged;
  }
}

// The steps run from 0.5 to 3.0, and 1.0 moves by 0.1 each way. A value between steps moves to the
// adjacent step in the chosen direction, and a value past either end is clamped. snap_zoom takes
// 1.26 to the step 1.25, clamps 100 to 3.0 and rejects NaN.
TEST(Zoom, StepsWithinTheRange) {
  EXPECT_DOUBLE_EQ(zoom_in(1.0), 1.1);
  EXPECT_DOUBLE_EQ(zoom_out(1.0), 0.9);
  EXPECT_DOUBLE_EQ(zoom_in(3.0), 3.0);
  EXPECT_DOUBLE_EQ(zoom_out(0.5), 0.5);
  EXPECT_DOUBLE_EQ(zoom_in(1.05), 1.1);  // between steps: to the next one up
  EXPECT_DOUBLE_EQ(zoom_out(1.05), 1.0);
  EXPECT_DOUBLE_EQ(zoom_in(9.0), 3.0);
  EXPECT_DOUBLE_EQ(zoom_out(0.1), 0.5);
  EXPECT_EQ(snap_zoom(1.26), 1.25);
  EXPECT_EQ(snap_zoom(100.0), 3.0);
  EXPECT_EQ(snap_zoom(std::nan("")), std::nullopt);
}

// A file must carry version 1 and a numeric level. A level out of range, such as 7, is clamped to
// 3.0 instead of refused.
TEST(Zoom, FileRoundTripsAndRefusesNonsense) {
  EXPECT_EQ(parse_zoom_file(serialize_zoom_file(1.25)), 1.25);
  EXPECT_EQ(parse_zoom_file("{\"version\":1,\"level\":7}"), 3.0);
  EXPECT_EQ(parse_zoom_file("{\"version\":1,\"level\":\"big\"}"), std::nullopt);
  EXPECT_EQ(parse_zoom_file("{\"level\":1.5}"), std::nullopt);
  EXPECT_EQ(parse_zoom_file("garbage"), std::nullopt);
}

// The window slides. At t0+61 the spend made at t0 is over 60 s old, so a slot frees. At t0+62 the
// spends at t0+10, t0+20 and t0+61 still fill all three.
TEST(RestartBudget, ThreeWithinAMinute) {
  using namespace std::chrono_literals;
  RestartBudget budget(3, 60s);
  // The clock starts 1000 s past the epoch, so t0−60s stays a valid time point.
  const auto t0 = RestartBudget::Clock::time_point{} + 1000s;
  EXPECT_TRUE(budget.try_spend(t0));
  EXPECT_TRUE(budget.try_spend(t0 + 10s));
  EXPECT_TRUE(budget.try_spend(t0 + 20s));
  EXPECT_FALSE(budget.try_spend(t0 + 30s));
  EXPECT_TRUE(budget.try_spend(t0 + 61s));  // the first one has left the window
  EXPECT_FALSE(budget.try_spend(t0 + 62s));
}

// The encoding suffix (".UTF-8") and the "@" modifier are removed, duplicates keep their first
// position, and C and POSIX are dropped. When nothing remains, including for an empty list, the
// result is "en_US".
TEST(SpellingLanguages, FromLocaleNames) {
  EXPECT_EQ(spelling_languages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}),
            (std::vector<std::string>{"de_DE", "de"}));
  EXPECT_EQ(spelling_languages({"sr_RS@latin", "sr_RS", "C"}), (std::vector<std::string>{"sr_RS"}));
  EXPECT_EQ(spelling_languages({"C.UTF-8", "C", "POSIX"}), (std::vector<std::string>{"en_US"}));
  EXPECT_EQ(spelling_languages({}), (std::vector<std::string>{"en_US"}));
}

}  // namespace
}  // namespace lrk::browser
