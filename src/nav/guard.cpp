#include "nav/guard.h"

#include <algorithm>
#include <cstdio>

#include "core/browser/app_links.h"
#include "nav/allowlist.h"
#include "shell/opener.h"
#include "shell/services.h"

namespace lrk::nav {

namespace {

bool handed_to_desktop(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

std::function<bool(const url::Url&)> navigation_guard(std::vector<std::string> allowlist,
                                                      std::vector<std::string> app_schemes) {
  return [allowlist = std::move(allowlist),
          app_schemes = std::move(app_schemes)](const url::Url& url) {
    // 1. An allowed URL proceeds.
    if (should_allow_navigation(url, allowlist)) return true;
    // The application's own scheme: a deep link of this instance, with no trip to the desktop.
    // (URL schemes are lower case once parsed; the settings name them in lower case.)
    if (std::ranges::find(app_schemes, url.scheme()) != app_schemes.end()) {
      shell::deep_links_opened({url.href()});
      return false;
    }
    // Another application's link (a meeting, a chat...) opens there once the user says so.
    if (browser::asks_before_opening(url.scheme(), app_schemes) &&
        shell::open_in_app_after_asking(url.href(), std::string(url.scheme()))) {
      return false;
    }
    // 2. Anything else goes to the desktop's default handler, if its scheme is one we hand over.
    if (!handed_to_desktop(url.scheme())) {
      std::fprintf(stderr,
                   "[nav] refused '%s' and did not open it: %.*s URLs are not handed to "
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
