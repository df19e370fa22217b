#pragma once
// Loads a web-platform-tests JSON file from the shared conformance data directory.
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lrk::url::test {

inline nlohmann::json load_wpt(const std::string& name) {
  const std::string path = std::string(LRK_TESTDATA_DIR) + "/wpt/" + name;
  std::ifstream file(path);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return nlohmann::json::array();
  }
  auto data = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  if (data.is_discarded()) ADD_FAILURE() << "not JSON: " << path;
  return data;
}

}  // namespace lrk::url::test
