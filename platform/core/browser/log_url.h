#pragma once
// Addresses as larkfold's diagnostic lines show them.
#include <string>
#include <string_view>

namespace lrk::browser {

// `url` without its user name, password, query and fragment, which may carry tokens (signed
// download links, sign-in codes), and with a long path cut short ("..."); text that does not
// parse as a URL gives "(not a URL)". Only the start of a long text is read.
[[nodiscard]] std::string loggable_url(std::string_view url);

}  // namespace lrk::browser
