#include "core/policy/trusted_origin.h"

#include <algorithm>
#include <vector>

namespace lrk::policy {

namespace {

// Adds a grant for `origin` shaped like the list's first remote grant, when it has one.
void add_origin_grant(std::vector<Grant>& grants, const std::string& origin) {
  const auto remote = std::ranges::find_if(
      grants, [](const Grant& g) { return std::holds_alternative<RemoteContext>(g.context); });
  if (remote == grants.end()) return;
  Grant grant = *remote;
  grant.context = OriginContext{origin};
  grants.push_back(std::move(grant));
}

}  // namespace

void trust_origin(AccessPolicy& policy, const std::string& origin) {
  for (auto& [name, grants] : policy.grants) add_origin_grant(grants, origin);
  for (auto& [name, grants] : policy.denials) add_origin_grant(grants, origin);
}

}  // namespace lrk::policy
