#pragma once
// Addresses as larkfold's diagnostic lines show them.
#include <string>
#include <string_view>

namespace lrk::browser {

// `url` without its user name, password, query and fragment, which may carry tokens (signed
// download links, sign-in codes); text that does not parse as a URL gives "(not a URL)".
[[nodiscard]] std::string loggable_url(std::string_view url);

}  // namespace lrk::browser
