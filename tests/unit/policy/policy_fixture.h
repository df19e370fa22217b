/*
 * Reads the capability named main from the JSON file named by LRK_CONFIGURATION_FILE and builds an
 * AccessPolicy from it. configured_policy builds once per process in a function-local static, so
 * every call returns the same object.
 */
#pragma once
// The access policy built from the configuration that larkfold embeds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/policy/build_policy.h"

namespace lrk::policy::testing {

// The ten operations that capability `main` grants.
inline const std::vector<std::string> kGranted = {
    "deep_link.get_current", "event.emit",      "event.emit_to",          "event.listen",
    "event.unlisten",        "opener.open_url", "window.toggle_maximize", "window.is_fullscreen",
    "window.start_dragging", "start_web_auth"};

// An unreadable or malformed file parses as discarded and returns null. A file without
// /capabilities/main also yields null, the default json(). Either way build_policy receives null.
inline nlohmann::json configured_capability() {
  std::ifstream file(LRK_CONFIGURATION_FILE);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto config = nlohmann::json::parse(text, nullptr, false);
  if (config.is_discarded()) return nullptr;
  return config.value("/capabilities/main"_json_pointer, nlohmann::json());
}

inline const AccessPolicy& configured_policy() {
  static const AccessPolicy policy = [] {
    auto built = build_policy(configured_capability());
    if (!built) ADD_FAILURE() << "the configured policy does not build: " << built.error().text;
    // A failed build records a test failure but still returns an empty AccessPolicy, so callers
    // get an object rather than an unset result.
    return built ? std::move(*built) : AccessPolicy{};
  }();
  return policy;
}

}  // namespace lrk::policy::testing
