#include "core/policy/check.h"

#include <string>

namespace lrk::policy {

namespace {

bool any_matches(const std::vector<Glob>& globs, std::string_view text) {
  for (const auto& glob : globs) {
    if (glob.matches(text)) return true;
  }
  return false;
}

bool context_matches(const GrantContext& context, const Page& page) {
  if (std::holds_alternative<LocalContext>(context)) {
    return std::holds_alternative<LocalPage>(page);
  }
  const auto* remote = std::get_if<RemotePage>(&page);
  if (!remote) return false;
  if (const auto* exact = std::get_if<OriginContext>(&context)) {
    return remote->url.origin() == exact->origin;
  }
  return std::get<RemoteContext>(context).pattern.test(remote->url);
}

// 3. A grant matches when its context matches the caller and the window label (or the web
// view's own label) matches one of its label patterns.
bool grant_matches(const Grant& grant, const Caller& caller) {
  return context_matches(grant.context, caller.page) &&
         (any_matches(grant.windows, caller.window_label) ||
          any_matches(grant.webviews, caller.webview_label));
}

}  // namespace

Page classify_origin(std::string_view origin, std::string_view asset_scheme,
                     std::string_view asset_host) {
  // An origin is scheme://host[:port]; as a URL it gets the path "/", which every remote
  // pattern's "any path" accepts.
  if (origin.empty() || origin == "null") return OpaquePage{};
  auto url = url::Url::parse(std::string(origin) + "/");
  if (!url || url->pathname() != "/" || url->query() || url->fragment() ||
      !url->username().empty() || !url->password().empty()) {
    return OpaquePage{};
  }
  if (url->scheme() == asset_scheme && url->hostname() == asset_host && url->port().empty()) {
    return LocalPage{};
  }
  return RemotePage{std::move(*url)};
}

Result<Permitted> check(const AccessPolicy& policy, std::string_view operation,
                        const Caller& caller) {
  const auto refused = [&] {
    return fail("Command " + std::string(operation) + " not allowed by ACL");
  };
  // 2. A matching denial refuses the call.
  if (const auto denials = policy.denials.find(operation); denials != policy.denials.end()) {
    for (const auto& grant : denials->second) {
      if (grant_matches(grant, caller)) return refused();
    }
  }
  // 3-4. Without a matching grant nothing runs.
  const auto grants = policy.grants.find(operation);
  if (grants == policy.grants.end()) return refused();
  Permitted permitted;
  bool matched = false;
  for (const auto& grant : grants->second) {
    if (!grant_matches(grant, caller)) continue;
    matched = true;
    if (grant.scope) {
      if (const auto scope = policy.scopes.find(*grant.scope); scope != policy.scopes.end()) {
        permitted.scopes.push_back(scope->second);
      }
    }
  }
  if (!matched) return refused();
  // 5. The operation runs with the scope values of the matched grants.
  return permitted;
}

}  // namespace lrk::policy
