/*
 * Removes allowlist entries equal to the sign-in host, ignoring ASCII case. A wildcard entry such
 * as "*.host" is compared as text, so it stays.
 */
#include "core/browser/product_hosts.h"

#include <algorithm>

#include "core/text/ascii.h"

namespace lrk::browser {

std::vector<std::string> product_hosts(std::vector<std::string> allowlist,
                                       std::string_view signin_host) {
  const std::string signin = text::ascii_lower(signin_host);
  std::erase_if(allowlist, [&](const std::string& entry) {
    // An empty sign-in host removes nothing, not even empty entries.
    return !signin.empty() && text::ascii_lower(entry) == signin;
  });
  return allowlist;
}

}  // namespace lrk::browser
