#pragma once
// The notice larkfold shows in place of an engine error page: one line in the splash page's
// look, with a retry button that loads `retry_url` again.
#include <string>

namespace lrk::gtk::browser {

enum class Retry {
  kManual,  // only the button
  // Also on its own: when the desktop reports the network back (the page's "online" event,
  // which the engine raises from GLib's network monitor) and otherwise after 2, 4, 8 … 60 s,
  // each time checking first that the address answers.
  kAutomatic,
};

[[nodiscard]] std::string notice_page(const std::string& message, const std::string& retry_url,
                                      Retry retry);

}  // namespace lrk::gtk::browser
