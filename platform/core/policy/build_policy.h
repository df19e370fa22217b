#pragma once
// Turns the configured capability into the access policy.
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/policy/access_policy.h"

namespace lrk::policy {

// `capability` is the configuration's capability object:
//   "windows":  label globs of the windows it covers,
//   "webviews": label globs of web views it covers (optional),
//   "local":    whether pages of the local asset origin are covered,
//   "remote":   {"urls": [URL pattern constructor strings]},
//   "permissions": operation names, or {"operation": name, "allow": [...], "deny": [...]} for
//                  an operation that takes scope values,
//   "denied":   operation names refused even where a grant would match (optional).
// Every operation receives one grant per context, local first, then the remote patterns in
// order. Scope numbers are handed out from 1 in permission order. A label glob or URL pattern
// that does not parse, or a malformed entry, fails the build.
[[nodiscard]] Result<AccessPolicy> build_policy(const nlohmann::json& capability);

// A scope from its allow and deny values (JSON objects). A value's "url", when present, must be
// a glob that parses; it is compiled here.
[[nodiscard]] Result<Scope> build_scope(std::vector<nlohmann::json> allow,
                                        std::vector<nlohmann::json> deny);

}  // namespace lrk::policy
