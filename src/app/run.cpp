#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_url.h"
#include "app/context_thread.h"
#include "app/embedded_context.h"
#include "app/setup.h"
#include "core/build_settings.h"
#include "core/policy/trusted_origin.h"
#include "oauth/start_web_auth.h"
#include "shell/app.h"
#include "shell/browser.h"
#include "shell/services.h"
#include "shell/tasks.h"
#include "shell/update_installer.h"
#include "shell/window.h"

namespace lrk::app {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

// Re-open: bring the hidden, minimized or buried main window back, never create one.
void reopen() {
  shell::bring_forward(shell::kMainWindow);
}

// Links from outside: the page learns of them, and the window comes forward to show it.
void open_urls(const std::vector<std::string>& urls) {
  oauth::open_urls(urls);
  shell::bring_forward(shell::kMainWindow);
}

}  // namespace

// The hidden argument of the restart that watches an update's first start.
constexpr const char* kWatchFirstStart = "--watch-first-start";

// An update's steps around each launch: the launch after an update finishes it or, as the
// restart step, watches the new version's first start; the window shown confirms the version.
void watch_updates(shell::RunHooks& hooks, const std::optional<Result<AppContext>>& context) {
  hooks.own_mode = [&context](const std::vector<std::string>& args,
                              const std::string&) -> std::optional<shell::LaunchEnd> {
    // The restart step after an update: this is the previous version, watching the new one's
    // first start (see restart_running_image).
    if (args.size() != 3 || args[1] != kWatchFirstStart) return std::nullopt;
    shell::LaunchEnd end{.status = 1, .replace_with = std::nullopt};
    end.replace_with =
        shell::watch_first_start(args[2], (*context)->identity.bundle_id, end.status);
    return end;
  };
  hooks.starting = shell::check_last_update;
  // An update that got as far as a shown window stays.
  hooks.window_shown = [&context](const std::string& executable) {
    shell::confirm_window_shown(executable, (*context)->identity.version);
  };
  // The first start of a just-installed version is watched by this (the previous) version's own
  // image.
  hooks.restart_running_image =
      [&context](const std::string& executable) -> std::optional<std::vector<std::string>> {
    if (!shell::restart_needs_watch(executable, (*context)->identity.version)) return std::nullopt;
    return std::vector<std::string>{kWatchFirstStart, executable};
  };
}

void run() {
  // 1. The app URL, before anything else exists.
  auto resolved = resolve_app_url(std::getenv("LRK_DESKTOP_APP_URL"), build::DEFAULT_APP_URL);
  if (!resolved) fatal(resolved.error().text);
  if (resolved->log_line) std::fprintf(stderr, "%s\n", resolved->log_line->c_str());
  // A development server on this machine, named by the user who started larkfold, is trusted
  // like the product's origin for this run.
  const auto dev_origin = development_origin(resolved->url);
  if (dev_origin) {
    std::fprintf(stderr, "[config] trusting the development origin %s\n", dev_origin->c_str());
  }
  // WebKit's Web Inspector, for the web app's developers, only when asked for.
  if (const char* inspector = std::getenv("LRK_INSPECTOR");
      inspector && std::string_view(inspector) == "1") {
    std::fprintf(stderr,
                 "[config] Web Inspector on: Inspect Element and Ctrl+Shift+I (LRK_INSPECTOR=1)\n");
    shell::enable_web_inspector();
  }

  // 2-4. The services and callbacks, in their fixed order.
  shell::register_opener_service();
  shell::register_deep_link_service();
  shell::register_global_shortcut_service();
  shell::register_dialog_service();
  shell::register_window_state_store(build::kBundleId);
  shell::register_update_installer();
  shell::release_memory_while_hidden();
  // The one page command.
  oauth::register_commands();
  shell::RunHooks hooks;
  // A sign-in waiting for the browser takes its callback URL; every other URL is a deep link.
  hooks.open_urls = open_urls;
  // At exit (the quit command included) the windows' state is written.
  hooks.exit = shell::save_window_state;
  std::optional<Result<AppContext>> context;
  hooks.setup = [app_url = std::move(resolved->url), &context](shell::StartMode mode) {
    return setup(app_url, **context, mode);
  };
  hooks.reopen = reopen;
  watch_updates(hooks, context);

  // 5. The application context, on a thread of its own with an 8 MiB stack.
  auto started =
      run_on_thread_with_stack(kContextThreadStack, [&context] { context = create_app_context(); });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error().text);
  if (!*context) {
    fatal("the generated application context failed during creation: " + context->error().text);
  }
  if (dev_origin) policy::trust_origin((*context)->access_policy, *dev_origin);

  // 6-7. Build the application and hand the main thread to its event loop.
  auto status = shell::run_app(**context, std::move(hooks));
  if (!status) fatal("error while building the larkfold desktop app: " + status.error().text);
  // The loop has ended and the window state is written. Background tasks (an update run, a
  // sign-in wait) are stopped and joined; the process then ends without ending the program's
  // state or static objects, which nothing needs any more.
  shell::stop_tasks();
  std::fflush(nullptr);
  std::_Exit(*status);
}

}  // namespace lrk::app
