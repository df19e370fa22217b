#pragma once
// Theme sync: the main window follows the look that the page announces with "lrk:theme".
#include <optional>
#include <string_view>

#include "desktop/remembered_look.h"

namespace lrk::desktop {

inline constexpr const char* kThemeEvent = "lrk:theme";

// Handles one "lrk:theme" event: the main window's background, then its web view's
// background, then its light or dark theme. Runs on the main thread.
// The look is remembered for the next start.
void handle_theme_event(std::string_view payload_json);

// The look the page announced last time, to start the main window in; nullopt when none is
// remembered. Main thread, before the main window is made.
[[nodiscard]] std::optional<RememberedLook> starting_look();

}  // namespace lrk::desktop
