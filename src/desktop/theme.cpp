#include "desktop/theme.h"

#include <cstdio>

#include "desktop/theme_payload.h"
#include "shell/window.h"

namespace lrk::desktop {

namespace {

void log_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void handle_theme_event(std::string_view payload_json) {
  // 1. Decode the payload; a malformed one changes nothing.
  auto change = plan_theme_change(payload_json);
  if (!change) {
    log_line(change.error().text);
    return;
  }
  // 2. Without the main window there is nothing to colour.
  auto window = shell::Window::find(shell::kMainWindow);
  if (!window) return;
  // 3. The background of the window, and only then of its web view, so both change together.
  if (change->background) {
    if (window->set_background(*change->background)) {
      (void)window->set_webview_background(*change->background);
    }
  } else if (change->bg_error_line) {
    log_line(*change->bg_error_line);
  }
  // 4. The theme, whatever became of the colour.
  (void)window->set_theme(change->dark ? shell::Theme::kDark : shell::Theme::kLight);
}

}  // namespace lrk::desktop
