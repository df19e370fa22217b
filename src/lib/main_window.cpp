/*
 * Creates the main window with fixed sizes, a dark theme and a dark background, starting on
 * "/index.html" under the asset scheme and host, and makes a close request hide the window instead
 * of closing it.
 */
#include "lib/main_window.h"

#include "core/build_settings.h"
#include "lib/setup.h"

namespace lrk::lib {

Result<shell::Window> create_main_window(std::string init_script,
                                         std::function<bool(const url::Url&)> navigation_guard) {
  return shell::create_window(shell::WindowSettings{
      .label = kMainWindow,
      .title = "larkfold",
      .width = 1180,
      .height = 780,
      .min_width = 720,
      .min_height = 480,
      .background = {15, 15, 16, 255},
      .theme = shell::Theme::kDark,
      .first_page =
          std::string(build::kAssetScheme) + "://" + std::string(build::kAssetHost) + "/index.html",
      .init_script = std::move(init_script),
      .navigation_guard = std::move(navigation_guard),
  });
}

void attach_window_events(const shell::Window& window) {
  // Answering kKeep leaves the window in place while hidden, so it can be shown and focused again
  // later.
  window.on_close_requested([window] {
    (void)window.hide();
    return shell::CloseResponse::kKeep;
  });
}

}  // namespace lrk::lib
