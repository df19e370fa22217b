#pragma once
// The page bridge's access policy: which operations which pages may call. Built once at startup
// from the configuration and never changed afterwards.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/policy/glob.h"
#include "core/url/url_pattern.h"

namespace lrk::policy {

// A page served by larkfold's local asset origin.
struct LocalContext {};
// A page whose URL the pattern accepts.
struct RemoteContext {
  url::UrlPattern pattern;
};
// A page of exactly one origin, "scheme://host:port" as the URL Standard serialises it.
struct OriginContext {
  std::string origin;
};
using GrantContext = std::variant<LocalContext, RemoteContext, OriginContext>;

using ScopeId = std::uint32_t;

struct Grant {
  GrantContext context;
  std::vector<Glob> windows;   // the calling web view's window label matches one of them
  std::vector<Glob> webviews;  // or the calling web view's own label matches one of them
  std::optional<ScopeId> scope;
};

// Scope values handed to an operation's handler; each value is a JSON object such as
// {"url": "https://**"}. The "url" globs of the values are compiled once, when the policy is
// built (build_scope), so a glob that does not parse stops startup instead of admitting nothing.
struct Scope {
  std::vector<nlohmann::json> allow = {};
  std::vector<nlohmann::json> deny = {};
  std::vector<Glob> allow_urls = {};  // the "url" globs of `allow`, in order
  std::vector<Glob> deny_urls = {};   // the "url" globs of `deny`, in order
};

struct AccessPolicy {
  // Operation name to its grants, in order.
  std::map<std::string, std::vector<Grant>, std::less<>> grants;
  // Operation name to grants of the same shape that refuse the call when they match.
  std::map<std::string, std::vector<Grant>, std::less<>> denials;
  std::map<ScopeId, Scope> scopes;
};

}  // namespace lrk::policy
