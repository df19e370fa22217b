#pragma once
// Which of the host allowlist's entries are the product's own. The sign-in project host is on
// the allowlist so that the window may show its pages, but it is a third party's: its pages get
// no notifications, downloads or permission questions.
#include <string>
#include <string_view>
#include <vector>

namespace lrk::browser {

// `allowlist` without the entries that name `signin_host` exactly (ASCII case ignored).
[[nodiscard]] std::vector<std::string> product_hosts(std::vector<std::string> allowlist,
                                                     std::string_view signin_host);

}  // namespace lrk::browser
