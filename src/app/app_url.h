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

// The origin ("scheme://host:port") of an app URL that names a development server on this
// machine: http or https, the host localhost, 127.0.0.1 or [::1], and a port of its own. The
// user who starts larkfold with such an app URL trusts that one origin like the product's own
// for this run; any other app URL gives nullopt.
[[nodiscard]] std::optional<std::string> development_origin(const url::Url& app_url);

}  // namespace lrk::app
