/*
 * Reads the capability object into an AccessPolicy: the label globs and page contexts are read
 * first, then each permission becomes one grant per context, all with the same labels. A plain
 * name gets grants without a scope; an object first has its allow and deny values built into a
 * Scope, stored under the next number, which its grants carry. The "denied" names then get
 * scope-less grants of the same shape as denials. Each reader returns the first error it meets,
 * and build_policy passes that error straight back.
 */
#include "core/policy/build_policy.h"

#include <string>
#include <vector>

namespace lrk::policy {

namespace {

using nlohmann::json;

// A missing key gives an empty list, so a grant without "webviews" can match only through its
// window labels; a present key must be a list of texts that each parse as a glob.
Result<std::vector<Glob>> read_globs(const json& capability, const char* key) {
  std::vector<Glob> globs;
  const auto it = capability.find(key);
  if (it == capability.end()) return globs;
  if (!it->is_array()) return fail(std::string("'") + key + "' is not a list");
  for (const auto& item : *it) {
    if (!item.is_string()) return fail(std::string("'") + key + "' holds a non-text entry");
    auto glob = Glob::parse(item.get<std::string>());
    if (!glob) return fail(std::string("'") + key + "': " + glob.error().text);
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// Contexts come out local first (only when "local" is true), then one per "remote.urls" entry in
// list order. With neither key the list is empty, so every operation gets an empty grant list,
// which check refuses.
Result<std::vector<GrantContext>> read_contexts(const json& capability) {
  std::vector<GrantContext> contexts;
  const auto local = capability.find("local");
  if (local != capability.end()) {
    if (!local->is_boolean()) return fail("'local' is not true or false");
    if (local->get<bool>()) contexts.emplace_back(LocalContext{});
  }
  const auto remote = capability.find("remote");
  if (remote == capability.end()) return contexts;
  const auto urls = remote->is_object() ? remote->find("urls") : remote->end();
  if (!remote->is_object() || urls == remote->end() || !urls->is_array()) {
    return fail("'remote' needs a list 'urls'");
  }
  for (const auto& item : *urls) {
    if (!item.is_string()) return fail("'remote.urls' holds a non-text entry");
    const auto text = item.get<std::string>();
    auto pattern = url::UrlPattern::parse(text, url::PatternDefaults::kAccessPolicy);
    if (!pattern) return fail("remote URL pattern '" + text + "': " + pattern.error().text);
    contexts.emplace_back(RemoteContext{std::move(*pattern)});
  }
  return contexts;
}

Result<std::vector<json>> read_scope_values(const json& permission, const char* key) {
  std::vector<json> values;
  const auto it = permission.find(key);
  if (it == permission.end()) return values;
  if (!it->is_array()) return fail(std::string("scope '") + key + "' is not a list");
  for (const auto& value : *it) {
    if (!value.is_object()) return fail(std::string("scope '") + key + "' holds a non-object");
    values.push_back(value);
  }
  return values;
}

Result<std::vector<std::string>> read_names(const json& capability, const char* key) {
  std::vector<std::string> names;
  const auto it = capability.find(key);
  if (it == capability.end()) return names;
  if (!it->is_array()) return fail(std::string("'") + key + "' is not a list");
  for (const auto& item : *it) {
    if (!item.is_string()) return fail(std::string("'") + key + "' holds a non-text entry");
    names.push_back(item.get<std::string>());
  }
  return names;
}

Result<std::vector<Glob>> compile_urls(const std::vector<json>& values, const char* key) {
  std::vector<Glob> globs;
  for (const auto& value : values) {
    const auto url = value.find("url");
    if (url == value.end()) continue;
    if (!url->is_string()) return fail(std::string("scope '") + key + "': 'url' is not a text");
    auto glob = Glob::parse(url->get<std::string>());
    if (!glob) return fail(std::string("scope '") + key + "': " + glob.error().text);
    globs.push_back(std::move(*glob));
  }
  return globs;
}

}  // namespace

Result<Scope> build_scope(std::vector<json> allow, std::vector<json> deny) {
  auto allow_urls = compile_urls(allow, "allow");
  if (!allow_urls) return std::unexpected(allow_urls.error());
  auto deny_urls = compile_urls(deny, "deny");
  if (!deny_urls) return std::unexpected(deny_urls.error());
  return Scope{.allow = std::move(allow),
               .deny = std::move(deny),
               .allow_urls = std::move(*allow_urls),
               .deny_urls = std::move(*deny_urls)};
}

Result<AccessPolicy> build_policy(const json& capability) {
  if (!capability.is_object()) return fail("the capability is not an object");
  auto windows = read_globs(capability, "windows");
  if (!windows) return std::unexpected(windows.error());
  auto webviews = read_globs(capability, "webviews");
  if (!webviews) return std::unexpected(webviews.error());
  auto contexts = read_contexts(capability);
  if (!contexts) return std::unexpected(contexts.error());

  // Every call copies the labels and contexts into fresh grants, so each operation owns its own
  // list; with local plus one remote URL, an operation gets two grants that differ only in
  // context.
  const auto grants_for = [&](std::optional<ScopeId> scope) {
    std::vector<Grant> grants;
    for (const auto& context : *contexts) {
      grants.push_back(
          Grant{.context = context, .windows = *windows, .webviews = *webviews, .scope = scope});
    }
    return grants;
  };

  AccessPolicy policy;
  const auto permissions = capability.find("permissions");
  if (permissions == capability.end() || !permissions->is_array()) {
    return fail("'permissions' is not a list");
  }
  for (const auto& permission : *permissions) {
    if (permission.is_string()) {
      const auto name = permission.get<std::string>();
      // try_emplace keeps the first entry and reports the clash, so an operation named twice,
      // whether as a name or as an object, fails the build.
      if (!policy.grants.try_emplace(name, grants_for(std::nullopt)).second) {
        return fail("operation '" + name + "' is granted twice");
      }
      continue;
    }
    const auto operation = permission.is_object() ? permission.find("operation") : permission.end();
    if (!permission.is_object() || operation == permission.end() || !operation->is_string()) {
      return fail("a permission is neither a name nor an object with 'operation'");
    }
    const auto name = operation->get<std::string>();
    auto allow = read_scope_values(permission, "allow");
    if (!allow) return std::unexpected(allow.error());
    auto deny = read_scope_values(permission, "deny");
    if (!deny) return std::unexpected(deny.error());
    auto scope = build_scope(std::move(*allow), std::move(*deny));
    if (!scope) return fail("operation '" + name + "': " + scope.error().text);
    // The number follows the map's size, so the first object permission gets 1 and the second gets
    // 2; plain names take no number.
    const auto id = static_cast<ScopeId>(policy.scopes.size() + 1);
    policy.scopes.emplace(id, std::move(*scope));
    if (!policy.grants.try_emplace(name, grants_for(id)).second) {
      return fail("operation '" + name + "' is granted twice");
    }
  }

  auto denied = read_names(capability, "denied");
  if (!denied) return std::unexpected(denied.error());
  // Assignment rather than try_emplace: a name listed twice in "denied" is no error, and the later
  // entry just replaces the earlier, identical grants.
  for (const auto& name : *denied) policy.denials[name] = grants_for(std::nullopt);
  return policy;
}

}  // namespace lrk::policy
