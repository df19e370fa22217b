#pragma once
// The app URL: where the web app lives, resolved once at startup.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/url/url.h"

namespace lrk::app {

struct ResolvedAppUrl {
  url::Url url;
  // The "[config]" line to write when the override did not parse.
  std::optional<std::string> log_line;
};

// Resolves the app URL from the value of LRK_DESKTOP_APP_URL (nullptr when unset) and the
// built-in default. Fails only when the built-in default itself does not parse.
[[nodiscard]] Result<ResolvedAppUrl> resolve_app_url(const char* override_value,
                                                     std::string_view default_text);

}  // namespace lrk::app
