#include "core/policy/opener_scope.h"

#include <string>

#include "core/policy/glob.h"

namespace lrk::policy {

namespace {

// A scope value admits the URL when its "url" glob matches the whole text. A value without a
// usable "url" glob admits nothing.
bool value_matches(const nlohmann::json& value, std::string_view url) {
  const auto it = value.find("url");
  if (it == value.end() || !it->is_string()) return false;
  auto glob = Glob::parse(it->get<std::string>());
  return glob && glob->matches(url);
}

}  // namespace

Result<void> check_open_url(const std::vector<Scope>& scopes, std::string_view url,
                            std::optional<std::string_view> program) {
  bool allowed = false;
  bool denied = false;
  for (const auto& scope : scopes) {
    for (const auto& value : scope.allow) allowed = allowed || value_matches(value, url);
    for (const auto& value : scope.deny) denied = denied || value_matches(value, url);
  }
  if (allowed && !denied) return {};
  std::string message = "Not allowed to open url " + std::string(url);
  if (program) message += " with " + std::string(*program);
  return fail(std::move(message));
}

}  // namespace lrk::policy
