#pragma once
// One more origin whose pages are treated like the product's own: the development server that
// the user named when starting larkfold.
#include <string>

#include "core/policy/access_policy.h"

namespace lrk::policy {

// Gives pages of `origin` ("scheme://host:port") what the policy gives a remote page: every
// granted operation with the labels and scope of its first remote grant, and every denial.
// Operations that no remote page may call stay refused to it.
void trust_origin(AccessPolicy& policy, const std::string& origin);

}  // namespace lrk::policy
