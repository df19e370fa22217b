#include "lib/setup.h"

#include "lib/main_window.h"
#include "nav/allowlist.h"
#include "nav/guard.h"
#include "nav/init_script.h"
#include "shell/window.h"

namespace lrk::lib {

Result<void> setup(const url::Url& app_url) {
  // 1. The host allowlist.
  auto hosts = nav::allowed_hosts(app_url);
  // 2. The init script.
  auto init_script = nav::build_init_script(app_url, hosts);
  // 3. The main window on the splash page.
  auto window = create_main_window(std::move(init_script), nav::navigation_guard(hosts));
  if (!window) return std::unexpected(window.error());
  // 4. Closing only hides it.
  attach_window_events(*window);
  return {};
}

}  // namespace lrk::lib
