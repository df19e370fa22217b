#include "core/browser/log_url.h"

#include "core/url/url.h"

namespace lrk::browser {

std::string loggable_url(std::string_view url) {
  auto parsed = url::Url::parse(url);
  if (!parsed) return "(not a URL)";
  if (!parsed->has_host()) {
    // data:, blob: and the like: the scheme says enough; their contents are the page's.
    return std::string(parsed->scheme()) + ":...";
  }
  std::string text = std::string(parsed->scheme()) + "://" + parsed->hostname();
  if (const std::string port = parsed->port(); !port.empty()) text += ":" + port;
  return text + parsed->pathname();
}

}  // namespace lrk::browser
