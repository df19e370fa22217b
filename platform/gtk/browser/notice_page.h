#pragma once
// The notice larkfold shows in place of an engine error page: one line in the splash page's
// look, with a retry button that loads `retry_url` again.
#include <string>

namespace lrk::gtk::browser {

[[nodiscard]] std::string notice_page(const std::string& message, const std::string& retry_url);

}  // namespace lrk::gtk::browser
