#include "desktop/theme.h"

#include <cstdio>

#include "core/program_state.h"
#include "desktop/remembered_look.h"
#include "desktop/theme_payload.h"
#include "shell/window.h"

namespace lrk::desktop {

namespace {

void log_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// What the file holds now; an event without a colour keeps the colour remembered before.
struct LastLook {
  std::optional<RememberedLook> look;
};

std::optional<RememberedLook>& last_look() {
  return program_state<LastLook>().look;
}

void remember(bool dark, std::optional<colour::Rgba> background) {
  RememberedLook look{
      dark, background ? background : (last_look() ? last_look()->background : std::nullopt)};
  if (last_look() == look) return;
  const auto path = remembered_look_path();
  if (!path) return;
  if (auto written = remember_look(*path, look); !written) {
    log_line("[theme] could not remember the look: " + written.error().text);
    return;
  }
  last_look() = look;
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
  // The next start opens in this look.
  remember(change->dark, change->background);
}

std::optional<RememberedLook> starting_look() {
  const auto path = remembered_look_path();
  if (!path) return std::nullopt;
  last_look() = read_remembered_look(*path);
  return last_look();
}

}  // namespace lrk::desktop
