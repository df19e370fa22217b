#pragma once
// Theme sync: the main window follows the look that the page announces with "lrk:theme".
#include <string_view>

namespace lrk::desktop {

inline constexpr const char* kThemeEvent = "lrk:theme";

// Handles one "lrk:theme" event: the main window's background, then its web view's
// background, then its light or dark theme. Runs on the main thread.
void handle_theme_event(std::string_view payload_json);

}  // namespace lrk::desktop
