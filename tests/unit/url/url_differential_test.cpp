// Differential test of the URL parser against node's URL (a test-time oracle only) over a
// generated, deterministic corpus of inputs made of the characters that decide where a URL's
// parts begin and end. href and hostname, and failure against success, must agree.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/url/url.h"

namespace lrk::url {
namespace {

constexpr const char* kNode = "/usr/bin/node";

// A small, fixed pseudo-random generator (xorshift64*), so that every run sees the same corpus.
class Rng {
 public:
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  template <size_t N>
  const char* pick(const std::array<const char*, N>& items) {
    return items[next() % N];
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

constexpr std::array<const char*, 14> kSchemes = {
    "https:",      "http:", "HTTPS:", "file:", "larkfold:", "ws:",     "",
    "javascript:", "data:", "blob:",  "ftp:",  "x:",        "mailto:", " https:"};
constexpr std::array<const char*, 8> kSlashes = {"//", "/", "\\\\", "\\/", "///", "", "//", "/\\"};
constexpr std::array<const char*, 9> kUserinfo = {"",  "",     "",   "user@",   "u:p@",
                                                  "@", "a@b@", ":@", "%40:%3A@"};
constexpr std::array<const char*, 30> kHosts = {"larkfold.app",
                                                "LARKFOLD.APP",
                                                "larkfold.app.",
                                                "a.larkfold.app",
                                                "[::1]",
                                                "[::ffff:1.2.3.4]",
                                                "[1:0:0:0:0:0:0:1]",
                                                "0x7f.1",
                                                "127.0.0.1",
                                                "1.2.3.4.5",
                                                "4294967296",
                                                "0300.0250.1",
                                                "ex%41mple.com",
                                                "b\xC3\xBC"
                                                "cher.de",
                                                "xn--bcher-kva.de",
                                                "a..b",
                                                "\xC3\x9F.de",
                                                "\xD9\xA1.com",
                                                "",
                                                "%zz",
                                                "exa mple",
                                                "\xE4\xB8\xAD\xE6\x96\x87.cn",
                                                "[1::",
                                                "\xC3\xA9.x",
                                                "larkfold.app%2f",
                                                "auth-callback",
                                                "Auth-Callback",
                                                "a\xE2\x80\x8D"
                                                "b",
                                                "\xEF\xBC\x8E.com",
                                                "localhost"};
constexpr std::array<const char*, 9> kPorts = {"",     "",      "",       ":",    ":80",
                                               ":443", ":8080", ":65536", ":0x10"};
constexpr std::array<const char*, 16> kPaths = {
    "",    "/",         "/a/../b", "/./x", "/%2e%2E/y", "/C:/x", "/a b",    "/\\x",
    "/..", "/\xC3\xA9", "/%",      "/@x",  "/:x",       "/C|",   "/a/./..", "/auth/v1/authorize"};
constexpr std::array<const char*, 7> kQueries = {"", "", "?a=b", "?'x'", "?", "?a b", "?\xC3\xA9"};
constexpr std::array<const char*, 6> kFragments = {"", "", "#f", "#\xC3\xA9", "# x", "#"};
// Characters inserted at random places.
constexpr std::array<const char*, 20> kDangerous = {"\\",  "/",  "@",   ":",        "%",
                                                    "\t",  "\n", "[",   "]",        ".",
                                                    "?",   "#",  " ",   "\xC3\xA9", "\xE4\xB8\xAD",
                                                    "%2e", "..", "%00", "\x01",     "\xE2\x80\x8D"};

std::vector<std::pair<std::string, bool>> make_corpus(size_t count) {
  Rng rng;
  std::vector<std::pair<std::string, bool>> corpus;
  for (size_t i = 0; i < count; ++i) {
    std::string s = rng.pick(kSchemes);
    s += rng.pick(kSlashes);
    s += rng.pick(kUserinfo);
    s += rng.pick(kHosts);
    s += rng.pick(kPorts);
    s += rng.pick(kPaths);
    s += rng.pick(kQueries);
    s += rng.pick(kFragments);
    for (std::uint64_t k = rng.next() % 4; k > 0; --k) {
      const size_t at = s.empty() ? 0 : rng.next() % (s.size() + 1);
      // Only insert between whole UTF-8 sequences.
      size_t pos = at;
      while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
      s.insert(pos, rng.pick(kDangerous));
    }
    const bool with_base = rng.next() % 3 == 0;
    corpus.emplace_back(std::move(s), with_base);
  }
  return corpus;
}

// Where node's URL (ada 2.9 with its own IDNA tables, in node 20) is known to differ from the URL
// Standard as urltestdata.json and the web view read it. Each rule names the difference; the
// cases it covers are counted and printed, never silently dropped. Returns "" for none.
std::string known_difference(const std::string& input, const nlohmann::json& node,
                             const Result<Url>& ours) {
  std::string cleaned;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  // 1. A label of only an Arabic-Indic digit (bidi class AN) breaks the IDNA bidi rule, which
  //    ICU applies (CheckBidi) and node's IDNA does not.
  if (node[0] == true && !ours && cleaned.find("\xD9\xA1") != std::string::npos)
    return "IDNA bidi rule on an Arabic-Indic digit label";
  // 2. A last ".." segment right before "?", "#" or the end: node leaves it in the path or drops
  //    the path of a non-special URL; the standard removes the segment and keeps "/".
  for (size_t at = cleaned.find(".."); at != std::string::npos; at = cleaned.find("..", at + 1)) {
    const char before = at > 0 ? cleaned[at - 1] : '\0';
    const char after = at + 2 < cleaned.size() ? cleaned[at + 2] : '\0';
    if ((before == '/' || before == '\\') && (after == '\0' || after == '?' || after == '#'))
      return "last \"..\" segment before a query, fragment or the end";
  }
  // 3. A space that ends an opaque path before "?" or "#" is now percent-encoded (urltestdata
  //    expects "%20"); node keeps the space.
  if (node[0] == true && ours) {
    std::string mapped = ours->href();
    for (const char* from : {"%20?", "%20#"}) {
      for (size_t at = mapped.find(from); at != std::string::npos; at = mapped.find(from, at)) {
        mapped.replace(at, 4, std::string(" ") + from[3]);
      }
    }
    if (ours->has_opaque_path() && mapped == node[1])
      return "space before ? or # in an opaque path";
  }
  return "";
}

TEST(UrlDifferential, AgreesWithNode) {
  if (!std::filesystem::exists(kNode)) GTEST_SKIP() << "node is not installed";
  constexpr const char* kBase = "https://larkfold.app/a/b?q#f";
  const auto corpus = make_corpus(4000);
  nlohmann::json cases = nlohmann::json::array();
  for (const auto& [input, with_base] : corpus) {
    cases.push_back({input, with_base ? nlohmann::json(kBase) : nlohmann::json()});
  }
  const auto dir = std::filesystem::temp_directory_path();
  const auto corpus_path = dir / ("lrk-url-corpus-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(corpus_path);
    out << cases.dump();
  }
  const std::string command =
      std::string(kNode) + " " + LRK_NODE_ORACLE + " " + corpus_path.string();
  std::string output;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe) << "cannot run node";
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
      output.append(buffer.data(), n);
  }
  std::filesystem::remove(corpus_path);
  const auto results = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(results.is_array() && results.size() == corpus.size()) << "node gave no answer";

  const auto base = Url::parse(kBase);
  ASSERT_TRUE(base);
  size_t agreed = 0, parsed = 0;
  std::map<std::string, int> known;
  for (size_t i = 0; i < corpus.size(); ++i) {
    const auto& [input, with_base] = corpus[i];
    const auto& expected = results[i];
    auto url = Url::parse(input, with_base ? &*base : nullptr);
    const bool same = expected[0] == url.has_value() &&
                      (!url || (url->href() == expected[1] && url->hostname() == expected[2]));
    if (!same) {
      if (const std::string why = known_difference(input, expected, url); !why.empty()) {
        ++known[why];
        continue;
      }
    }
    SCOPED_TRACE("input=" + nlohmann::json(input).dump() + (with_base ? " with base" : ""));
    const bool node_ok = expected[0];
    if (node_ok != url.has_value()) {
      ADD_FAILURE() << (node_ok ? "node parsed as " + expected[1].get<std::string>()
                                : "node failed, parsed as " + url->href())
                    << (url ? "" : " (failed: " + url.error().text + ")");
      continue;
    }
    if (node_ok) {
      ++parsed;
      EXPECT_EQ(url->href(), expected[1]);
      EXPECT_EQ(url->hostname(), expected[2]);
      if (url->href() != expected[1] || url->hostname() != expected[2]) continue;
    }
    ++agreed;
  }
  std::printf("differential: %zu inputs, %zu agree (%zu parsed by both)\n", corpus.size(), agreed,
              parsed);
  for (const auto& [why, count] : known) {
    std::printf("differential: %d differ by a known difference of node: %s\n", count, why.c_str());
  }
}

}  // namespace
}  // namespace lrk::url
