#include "nav/guard.h"

#include <cstdio>

#include "nav/allowlist.h"
#include "shell/opener.h"

namespace lrk::nav {

namespace {

bool handed_to_desktop(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

std::function<bool(const url::Url&)> navigation_guard(std::vector<std::string> allowlist) {
  return [allowlist = std::move(allowlist)](const url::Url& url) {
    // 1. An allowed URL proceeds.
    if (should_allow_navigation(url, allowlist)) return true;
    // 2. Anything else goes to the desktop's default handler, if its scheme is one we hand over.
    if (!handed_to_desktop(url.scheme())) {
      std::fprintf(stderr, "[nav] refused '%s' and did not open it: %.*s URLs are not handed to "
                   "the system\n",
                   url.href().c_str(), static_cast<int>(url.scheme().size()), url.scheme().data());
    } else if (auto opened = shell::open_url(url.href()); !opened) {
      std::fprintf(stderr, "[nav] failed to open '%s' in the system browser: %s\n",
                   url.href().c_str(), opened.error().text.c_str());
    }
    // 3. The window stays where it was.
    return false;
  };
}

}  // namespace lrk::nav
