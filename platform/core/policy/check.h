#pragma once
// The check of one page call against the access policy.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/policy/access_policy.h"
#include "core/url/url.h"

namespace lrk::policy {

// Who made a call: the frame's origin as the engine reports it, classified.
struct LocalPage {};  // larkfold's local asset origin
struct RemotePage {   // any other origin, as a URL
  url::Url url;
};
struct OpaquePage {};  // an opaque ("null") or unreadable origin: matches nothing
using Page = std::variant<LocalPage, RemotePage, OpaquePage>;

struct Caller {
  std::string window_label;   // label of the window that holds the calling web view
  std::string webview_label;  // the calling web view's own label
  Page page;
};

// Classifies an `Origin` header value ("https://larkfold.app", "lrk://larkfold.localhost",
// "null"). The origin of the local asset origin is `asset_scheme://asset_host`.
[[nodiscard]] Page classify_origin(std::string_view origin, std::string_view asset_scheme,
                                   std::string_view asset_host);

// The scope values of the grants that matched a permitted call.
struct Permitted {
  std::vector<Scope> scopes;
};

// Refuses with "Command {operation} not allowed by ACL" when a denial matches or no grant does.
[[nodiscard]] Result<Permitted> check(const AccessPolicy& policy, std::string_view operation,
                                      const Caller& caller);

}  // namespace lrk::policy
