#include "app/setup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_url.h"
#include "app/main_window.h"
#include "desktop/capture.h"
#include "desktop/theme.h"
#include "menu/menu.h"
#include "nav/allowlist.h"
#include "nav/frame_policy.h"
#include "nav/guard.h"
#include "nav/init_script.h"
#include "shell/browser.h"
#include "shell/events.h"
#include "shell/global_shortcut.h"
#include "shell/menu.h"
#include "shell/status_icon.h"
#include "shell/window.h"
#include "updater/check_for_updates.h"

namespace lrk::app {

Result<void> setup(const url::Url& app_url, const AppContext& context, shell::StartMode mode) {
  // 1. The host allowlist.
  auto hosts = nav::allowed_hosts(app_url);
  // 2. The init script.
  auto init_script = nav::build_init_script(app_url, hosts);
  // Downloads, notifications, permissions, zoom, find and recovery in every web view. A trusted
  // development server is one exact origin: its host on another port or scheme is not.
  auto dev_origin = development_origin(app_url);
  auto product_hosts = hosts;
  if (dev_origin) std::erase(product_hosts, app_url.hostname());
  // Frames from those origins only, and no plugin objects.
  auto embedding = nav::embedding_policy(product_hosts, dev_origin);
  shell::enable_browser_features(std::move(product_hosts), std::move(dev_origin));
  // 3. The main window on the splash page.
  auto window = create_main_window(
      std::move(init_script), nav::navigation_guard(hosts, context.deep_link_schemes),
      std::move(embedding),
      mode == shell::StartMode::kShown ? shell::Visibility::kShown : shell::Visibility::kHidden);
  if (!window) return std::unexpected(window.error());
  // 4. Closing only hides it.
  attach_window_events(*window);
  // 5. The application menu, in place of the window shell's default one.
  auto menu = menu::build_menu();
  if (!menu) return std::unexpected(menu.error());
  if (auto installed = shell::install_menu(*menu); !installed) {
    return std::unexpected(installed.error());
  }
  shell::on_menu_event(
      [&context](const shell::MenuEvent& event) { menu::handle_menu_event(context, event); });
  // 6. The capture shortcut; without it everything else still works.
  if (auto registered =
          shell::register_shortcut(desktop::kCaptureAccelerator, desktop::kCaptureDescription,
                                   desktop::handle_capture_shortcut);
      !registered) {
    std::fprintf(stderr, "[global-shortcut] failed to register %s: %s\n",
                 desktop::kCaptureAccelerator, registered.error().text.c_str());
  }
  // A way back to the hidden window where the desktop shows status icons.
  shell::show_status_icon({
      {"Show larkfold", [] { shell::bring_forward(shell::kMainWindow); }},
      {"Capture", [] { desktop::handle_capture_shortcut(shell::KeyState::kPressed); }},
      {"Quit", shell::request_quit},
  });
  // 7. The window follows the page's look.
  shell::listen(desktop::kThemeEvent, desktop::handle_theme_event);
  // 8. One quiet update check in the background; setup does not wait for it.
  updater::start_update_run(context, updater::RunKind::kStartup);
  return {};
}

}  // namespace lrk::app
