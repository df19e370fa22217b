#include "nav/guard.h"

#include <algorithm>
#include <cstdio>

#include "core/browser/app_links.h"
#include "core/browser/log_url.h"
#include "nav/allowlist.h"
#include "shell/opener.h"
#include "shell/services.h"

namespace lrk::nav {

namespace {

// Where a refused URL may go.
enum class Destination {
  kDesktop,   // the desktop's default handler: http, https, mailto, tel
  kDeepLink,  // larkfold's own scheme: this instance's deep-link service
  kOtherApp,  // another application's scheme, once the user says yes
  kNowhere,   // file, javascript, data and their kind
};

Destination destination_of(std::string_view scheme, const std::vector<std::string>& app_schemes) {
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") {
    return Destination::kDesktop;
  }
  // URL schemes are lower case once parsed; the settings name them in lower case.
  if (std::ranges::find(app_schemes, scheme) != app_schemes.end()) return Destination::kDeepLink;
  if (browser::asks_before_opening(scheme, app_schemes)) return Destination::kOtherApp;
  return Destination::kNowhere;
}

void refused_without_opening(const url::Url& url, const char* reason) {
  std::fprintf(stderr, "[nav] refused '%s' and did not open it: %s\n",
               browser::loggable_url(url.href()).c_str(), reason);
}

void not_handed_over(const url::Url& url) {
  std::fprintf(stderr,
               "[nav] refused '%s' and did not open it: %.*s URLs are not handed to the system\n",
               url.href().c_str(), static_cast<int>(url.scheme().size()), url.scheme().data());
}

}  // namespace

std::function<bool(const shell::Navigation&)> navigation_guard(
    std::vector<std::string> allowlist, std::vector<std::string> app_schemes) {
  return [allowlist = std::move(allowlist),
          app_schemes = std::move(app_schemes)](const shell::Navigation& navigation) {
    const url::Url& url = navigation.url;
    // 1. An allowed URL proceeds.
    if (should_allow_navigation(url, allowlist)) return true;
    // Everything else stays refused in the window (3); what follows decides whether it goes
    // anywhere else.
    const Destination destination = destination_of(url.scheme(), app_schemes);
    if (destination == Destination::kNowhere) {
      not_handed_over(url);
      return false;
    }
    // Only the user opens things: a frame, or a page acting on its own, never hands a URL over.
    if (navigation.frame == shell::NavigationFrame::kFrame) {
      refused_without_opening(url,
                              "a frame asked for it, and only the user's own clicks in the "
                              "window are opened");
      return false;
    }
    if (navigation.cause == shell::NavigationCause::kPage) {
      refused_without_opening(url,
                              "the page asked for it without a click, and only the user's own "
                              "clicks in the window are opened");
      return false;
    }
    switch (destination) {
      case Destination::kDeepLink:
        shell::deep_links_opened({url.href()});
        break;
      case Destination::kOtherApp:
        // Another application's link (a meeting, a chat...) opens there once the user says so.
        if (!shell::open_in_app_after_asking(url.href(), std::string(url.scheme()))) {
          not_handed_over(url);
        }
        break;
      case Destination::kDesktop:
        // 2. The desktop's default handler for its scheme.
        if (auto opened = shell::open_url(url.href()); !opened) {
          std::fprintf(stderr, "[nav] failed to open '%s' in the system browser: %s\n",
                       url.href().c_str(), opened.error().text.c_str());
        }
        break;
      case Destination::kNowhere:
        break;
    }
    // 3. The window stays where it was.
    return false;
  };
}

}  // namespace lrk::nav
