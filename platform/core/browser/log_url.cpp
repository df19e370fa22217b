#include "core/browser/log_url.h"

#include "core/url/url.h"

namespace lrk::browser {

namespace {

// A line needs the host and the start of the path: no more of a URL is read, however long it
// is, and no more of its path is shown.
constexpr std::size_t kReadAtMost = 4096;
constexpr std::size_t kPathShown = 160;

}  // namespace

std::string loggable_url(std::string_view url) {
  auto parsed = url::Url::parse(url.substr(0, kReadAtMost));
  if (!parsed) return "(not a URL)";
  if (!parsed->has_host()) {
    // data:, blob: and the like: the scheme says enough; their contents are the page's.
    return std::string(parsed->scheme()) + ":...";
  }
  std::string text = std::string(parsed->scheme()) + "://" + parsed->hostname();
  if (const std::string port = parsed->port(); !port.empty()) text += ":" + port;
  std::string path = parsed->pathname();
  if (path.size() > kPathShown) {
    // The path is percent-encoded ASCII: any cut leaves whole characters.
    path.resize(kPathShown);
    path += "...";
  }
  return text + path;
}

}  // namespace lrk::browser
