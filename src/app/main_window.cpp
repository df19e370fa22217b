/*
 * Creates the main window with fixed settings, seeding its background and theme from the look the
 * page last reported, and installs a close handler that hides the window instead of closing it.
 */
#include "app/main_window.h"

#include "app/setup.h"
#include "core/context/asset_lookup.h"
#include "desktop/theme.h"

namespace lrk::app {

Result<shell::Window> create_main_window(
    std::string init_script, std::function<bool(const shell::Navigation&)> navigation_guard,
    std::string embedding_policy, shell::Visibility visibility) {
  auto first_page = asset_page_url("/index.html");
  if (!first_page) return std::unexpected(first_page.error());
  // The look the page announced last time, so that a light page never opens in a dark window.
  const auto look = desktop::starting_look();
  // No saved look, or one without a background, gives 15,15,16; the theme is dark unless a saved
  // look says light.
  const shell::Rgba background =
      look && look->background ? *look->background : shell::Rgba{15, 15, 16, 255};
  const shell::Theme theme = !look || look->dark ? shell::Theme::kDark : shell::Theme::kLight;
  return shell::create_window(shell::WindowSettings{
      .label = shell::kMainWindow,
      .title = "larkfold",
      .width = 1180,
      .height = 780,
      .min_width = 720,
      .min_height = 480,
      .background = background,
      .theme = theme,
      .first_page = first_page->href(),
      .init_script = std::move(init_script),
      .navigation_guard = std::move(navigation_guard),
      .content_security_policy = std::move(embedding_policy),
      .visibility = visibility,
  });
}

void attach_window_events(const shell::Window& window) {
  // The handle is copied into the handler, so the window is still named by its label after this
  // call returns.
  window.on_close_requested([window] {
    (void)window.hide();
    return shell::CloseResponse::kKeep;
  });
}

}  // namespace lrk::app
