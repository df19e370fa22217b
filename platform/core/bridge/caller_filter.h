#pragma once
// The content rule that keeps frames which may never call the bridge from starting a call at
// all. The engine copies a request's whole URL into larkfold's process as soon as its load
// starts, before any handler can refuse it; a content rule is applied by the engine in the web
// process, before the load starts. The rule blocks every load of the bridge scheme whose frame's
// URL no grant of the access policy could admit; the policy stays the judge of every call that
// gets through (it also looks at the frame's origin, which a rule cannot see).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/policy/access_policy.h"

namespace lrk::bridge {

// Expressions for the URLs of frames that some grant of `policy` may admit (each the start of
// such a URL; ASCII case ignored), or nullopt when the policy holds a grant whose pages a rule
// cannot describe. The page-side bridge uses the same list to refuse, with the policy's own
// message, the calls of a frame that the rule would block.
[[nodiscard]] std::optional<std::vector<std::string>> admitted_frame_expressions(
    const policy::AccessPolicy& policy, std::string_view asset_scheme, std::string_view asset_host);

// The rule set in the engine's content-rule JSON format, or nullopt when the policy holds a
// grant whose pages a rule cannot describe (a rule would then risk blocking an admitted frame;
// without one, the policy alone refuses). Frames are admitted by URL prefix: the local asset
// origin for a local grant; the scheme, host (exact or "*." and a domain) and port of a remote
// grant's pattern.
[[nodiscard]] std::optional<std::string> caller_filter_rules(const policy::AccessPolicy& policy,
                                                             std::string_view bridge_scheme,
                                                             std::string_view asset_scheme,
                                                             std::string_view asset_host);

}  // namespace lrk::bridge
