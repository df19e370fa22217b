/*
 * Builds the per-user config folder from XDG_CONFIG_HOME, else HOME plus ".config", with the
 * bundle identifier appended.
 */
#include "core/files/config_folder.h"

#include <cstdlib>

namespace lrk::files {

namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and relative values all count as absent, so a relative XDG_CONFIG_HOME falls
  // through to HOME.
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> config_folder(std::string_view bundle_identifier) {
  // An empty identifier would name the base folder itself, so it gives nullopt.
  if (bundle_identifier.empty()) return std::nullopt;
  if (auto base = absolute_from_env("XDG_CONFIG_HOME")) return *base / bundle_identifier;
  if (auto home = absolute_from_env("HOME")) return *home / ".config" / bundle_identifier;
  return std::nullopt;
}

}  // namespace lrk::files
