#pragma once
// The running application as the window shell exposes it to larkfold's features.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/context/app_context.h"
#include "core/error.h"

namespace lrk::shell {

// How this launch starts: with its window shown, or in the background ("--background", as at
// login), where everything is made and loaded but the window waits until it is asked for.
enum class StartMode { kShown, kInBackground };

// The command-line option of a start in the background.
inline constexpr const char* kBackgroundOption = "--background";

// How a launch that is one of the program's own modes ends: with an exit status, or by replacing
// this process with another executable.
struct LaunchEnd {
  int status = 0;
  std::optional<std::string> replace_with;
};

struct RunHooks {
  // Runs once on the main thread when the event loop is ready. A failure ends startup.
  std::function<Result<void>(StartMode mode)> setup;
  // The system asks the running application to re-open (launched again).
  std::function<void()> reopen;
  // The system asks the application to open URLs (deep links), in the order delivered.
  std::function<void(const std::vector<std::string>& urls)> open_urls;
  // The application is about to exit.
  std::function<void()> exit;

  // The program's own steps around a launch (an update's), which the application only calls;
  // each is given the path of the running executable.
  // Before anything else, with the command line: a launch that is one of the program's own
  // modes runs there, and its end ends the launch.
  std::function<std::optional<LaunchEnd>(const std::vector<std::string>& args,
                                         const std::string& executable)>
      own_mode;
  // After the command line is read, before the application registers.
  std::function<void(const std::string& executable)> starting;
  // Once the event loop runs after the setup step: the window has been shown.
  std::function<void(const std::string& executable)> window_shown;
  // At a restart, after the exit hook: the arguments with which this running image starts again
  // in place of the installed executable (an update's watch of its first start), or nullopt.
  std::function<std::optional<std::vector<std::string>>(const std::string& executable)>
      restart_running_image;
};

// Builds the application from the context and runs the event loop on the calling (main) thread
// until the application quits. Returns the process exit status. A second launch while one runs
// hands its request to the running one and returns; a second "--background" launch with nothing
// to hand over does nothing. SIGTERM, SIGINT and SIGHUP quit like the Quit command, without
// asking, with exit status 0.
[[nodiscard]] Result<int> run_app(const AppContext& context, RunHooks hooks);

// Ends this process and starts the installed executable again, after the exit hook. Safe from
// any thread: the restart is handed to the main thread, and a call from elsewhere returns at once.
void restart_app();

// Ends the event loop; the process exits from within it. Safe from any thread.
void quit_app();

// Quits as the Quit command does: asks first when quitting would lose work (a running
// download). Main thread.
void request_quit();

}  // namespace lrk::shell
