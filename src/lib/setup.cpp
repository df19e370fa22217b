#include "lib/setup.h"

#include <cstdio>

#include "lib/capture.h"
#include "lib/main_window.h"
#include "lib/theme.h"
#include "nav/allowlist.h"
#include "nav/guard.h"
#include "nav/init_script.h"
#include "shell/events.h"
#include "shell/global_shortcut.h"
#include "shell/window.h"
#include "updater/check_for_updates.h"

namespace lrk::lib {

Result<void> setup(const url::Url& app_url, const AppContext& context) {
  // 1. The host allowlist.
  auto hosts = nav::allowed_hosts(app_url);
  // 2. The init script.
  auto init_script = nav::build_init_script(app_url, hosts);
  // 3. The main window on the splash page.
  auto window = create_main_window(std::move(init_script), nav::navigation_guard(hosts));
  if (!window) return std::unexpected(window.error());
  // 4. Closing only hides it.
  attach_window_events(*window);
  // 6. The capture shortcut; without it everything else still works.
  if (auto registered = shell::register_shortcut(kCaptureAccelerator, kCaptureDescription,
                                                 handle_capture_shortcut);
      !registered) {
    std::fprintf(stderr, "[global-shortcut] failed to register %s: %s\n", kCaptureAccelerator,
                 registered.error().text.c_str());
  }
  // 7. The window follows the page's look.
  shell::listen(kThemeEvent, handle_theme_event);
  // 8. One quiet update check in the background; setup does not wait for it.
  updater::start_update_run(context, updater::RunKind::startup);
  return {};
}

}  // namespace lrk::lib
