// The external opener and the deep-link service of the recording shell: each URL handed to the
// desktop, to another application (after the question) or to the deep-link service is recorded.
#include <string>
#include <vector>

#include "recording.h"
#include "shell/opener.h"
#include "shell/services.h"

namespace lrk::shell {

Result<void> open_url(std::string_view url) {
  return fake_shell::record("", "open_url " + std::string(url));
}

Result<void> open_in_app_after_asking(const std::string& url, const std::string& scheme) {
  return fake_shell::record("", "open_in_app " + scheme + " " + url);
}

void deep_links_opened(const std::vector<std::string>& urls) {
  for (const auto& url : urls) (void)fake_shell::record("", "deep_link " + url);
}

}  // namespace lrk::shell
