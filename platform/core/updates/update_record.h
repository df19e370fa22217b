#pragma once
// What a check that found a newer version hands to download-and-install.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lrk::updates {

struct UpdateRecord {
  std::string current_version;          // the running version's text
  std::string version;                  // the offered version, canonical (no leading "v")
  std::optional<std::string> pub_date;  // RFC 3339 text as received
  std::optional<std::string> notes;
  std::string platform_key;  // the "platforms" key used; empty for the dynamic form
  std::string download_url;
  std::string signature;  // Base64 text of a minisign signature file
  nlohmann::json raw_json;
};

}  // namespace lrk::updates
