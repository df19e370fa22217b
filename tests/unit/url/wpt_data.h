#pragma once
// Loads a web-platform-tests JSON file from the repository's conformance data (tests/data/wpt).
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lrk::url::test {

// Replaces escapes of lone UTF-16 surrogates ("\uD83D" without a low half) by "\uFFFD": the script
// API turns such strings into scalar values the same way before a URL or pattern sees them, and
// the JSON reader refuses them.
inline std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto hex4 = [&](size_t at) -> long {
    if (at + 6 > text.size() || text[at] != '\\' || (text[at + 1] != 'u' && text[at + 1] != 'U'))
      return -1;
    return std::strtol(text.substr(at + 2, 4).c_str(), nullptr, 16);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    const long unit = hex4(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = hex4(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += text.substr(i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

inline nlohmann::json load_wpt(const std::string& name) {
  const std::string path = std::string(LRK_TESTDATA_DIR) + "/wpt/" + name;
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return nlohmann::json::array();
  }
  std::stringstream text;
  text << file.rdbuf();
  auto data = nlohmann::json::parse(replace_lone_surrogates(text.str()), nullptr,
                                    /*allow_exceptions=*/false);
  if (data.is_discarded()) ADD_FAILURE() << "not JSON: " << path;
  return data;
}

}  // namespace lrk::url::test
