// What the menu's items ask of the window shell, on the recording shell: in which order, of
// which window and from which thread; and how building the menu ends at the service's first
// refusal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/context/app_context.h"
#include "fake_shell.h"
#include "menu/menu.h"
#include "shell/window.h"

namespace lrk::menu {
namespace {

using Operations = std::vector<std::string>;

// The one operation that reaches the page for the settings item: an emit on the lrk:navigate
// channel carrying the settings path, spelled as the fake shell records it.
constexpr const char* kNavigate = R"(emit lrk:navigate {"path":"/settings"})";

// Only the version is set; 0.3.0 matches current_version in offer() and the
// "prepare_update_installer 0.3.0" step the update run is expected to record.
AppContext app_context() {
  AppContext app{};
  app.identity.version = "0.3.0";
  return app;
}

struct HandlerCase {
  const char* what;
  const char* id;
  // Whether the main window is registered with the fake shell before the event arrives.
  bool window;
  const char* failing;  // an operation the shell fails, or nullptr
  // Every operation the shell records, in order, after any spawned task has finished.
  Operations expected;
};

TEST(MenuHandler, AsksTheMainWindowOnTheMainThreadWhateverBecomesOfEachStep) {
  // A failing show or focus does not stop the steps after it, while a failing reload is the last
  // step. Ids match exactly, so each near miss of a known id asks nothing of the shell.
  const std::vector<HandlerCase> cases = {
      {"reload", "reload", true, nullptr, {"reload"}},
      {"a reload the window refuses is the end of it", "reload", true, "reload", {"reload"}},
      {"reload without the main window", "reload", false, nullptr, {}},
      {"settings shows and focuses the window, then tells the page",
       "settings",
       true,
       nullptr,
       {"show", "focus", kNavigate}},
      {"a window that cannot be shown is still focused and the page told",
       "settings",
       true,
       "show",
       {"show", "focus", kNavigate}},
      {"a window that cannot be focused: the page is still told",
       "settings",
       true,
       "focus",
       {"show", "focus", kNavigate}},
      {"settings without the main window still tells the page",
       "settings",
       false,
       nullptr,
       {kNavigate}},
      {"an unknown id", "about", true, nullptr, {}},
      {"the empty id", "", true, nullptr, {}},
      {"ids match exactly: case", "Reload", true, nullptr, {}},
      {"ids match exactly: trailing space", "settings ", true, nullptr, {}},
      {"ids match exactly: the action's spelling", "check-for-updates", true, nullptr, {}},
      {"ids match exactly: a prefix", "check_for_update", true, nullptr, {}},
      {"ids match exactly: a longer id", "reload_all", true, nullptr, {}},
  };
  const AppContext app = app_context();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Called before each case, so that each case's expectations see only its own calls.
    fake_shell::reset();
    if (c.window) fake_shell::add_window(shell::kMainWindow);
    if (c.failing) fake_shell::fail_operation(c.failing);
    handle_menu_event(app, shell::MenuEvent{c.id});
    fake_shell::finish_tasks();  // an id that started a run would show here
    EXPECT_EQ(fake_shell::operations(), c.expected);
    for (const auto& call : fake_shell::calls()) {
      // The page hears the navigation through the event channel, not through one window.
      EXPECT_EQ(call.window, call.operation.starts_with("emit") ? "" : shell::kMainWindow)
          << call.operation;
    }
    // The test's own thread plays the main thread here, as in the update test below.
    EXPECT_TRUE(fake_shell::all_on_main_thread());
  }
}

// Which thread a recorded step came from: kMain is the test's thread, and kRun is any other
// thread, as sorted in the loop below.
enum class On { kMain, kRun };

struct Step {
  std::string operation;
  On on;
  // Defaulted equality lets whole step vectors be compared by EXPECT_EQ, and the operator<< below
  // prints each step when they differ.
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << s.operation << (s.on == On::kMain ? " (main)" : " (run)");
}

// An update record offering version over the installed 0.3.0; no other fields are set.
updates::UpdateRecord offer(std::string version) {
  updates::UpdateRecord r;
  r.current_version = "0.3.0";
  r.version = std::move(version);
  return r;
}

struct RunCase {
  const char* what;
  fake_shell::UpdateScript script;
  // Replies to the dialogs in the order they are asked: a button index, or nullopt for a dialog
  // closed without a choice. In these cases 0 accepts and 1 declines.
  std::vector<std::optional<std::size_t>> answers;
  std::vector<Step> expected;
};

// "Check for Updates…" starts one run on a task: the menu's handler records the installed
// executable and returns; the dialogs come from the run's thread; a restart the user chose
// reaches the shell on the main thread.
TEST(MenuHandler, CheckForUpdatesRunsOnATaskAndItsRestartReachesTheMainThread) {
  // The handler's own steps, taken on the main thread before the task runs: the installed
  // executable is recorded, then the task is spawned.
  const std::vector<Step> started = {{"remember_installed_executable", On::kMain},
                                     {"spawn_task", On::kMain}};
  // A full install: check, accept the offer with answer 0, download and install, then ask about
  // the restart. The ask lines are the dialog texts as the fake shell records them.
  const std::vector<Step> installed = {
      {"prepare_update_installer 0.3.0", On::kRun},
      {"check", On::kRun},
      {"ask larkfold 0.4.0 is available. update now?", On::kRun},
      {"download_and_install 0.4.0", On::kRun},
      {"ask installed. restart to finish?", On::kRun},
  };
  // Appends to a copy of steps, so started and installed stay unchanged for the next case;
  // then(started, installed) is 2 + 5 = 7 steps.
  auto then = [](std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const auto update = std::optional<updates::UpdateRecord>(offer("0.4.0"));
  // With package_managed set, nothing is prepared or checked, only told. With no checked record
  // the run reports up to date. restart_app appears, on the main thread, only when the second
  // answer is 0.
  const std::vector<RunCase> cases = {
      {"up to date",
       {},
       {0},
       then(started, {{"prepare_update_installer 0.3.0", On::kRun},
                      {"check", On::kRun},
                      {"ask larkfold is up to date.", On::kRun}})},
      {"installed by the package manager: told so, nothing prepared",
       {.package_managed = true},
       {0},
       then(started, {{"ask larkfold was installed by the system's package manager; updates "
                       "come from it.",
                       On::kRun}})},
      {"installed, restart chosen",
       {.checked = update},
       {0, 0},
       then(then(started, installed), {{"restart_app", On::kMain}})},
      {"installed, restart later", {.checked = update}, {0, 1}, then(started, installed)},
      {"installed, restart dialog dismissed",
       {.checked = update},
       {0, std::nullopt},
       then(started, installed)},
  };
  const AppContext app = app_context();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_shell::reset();
    fake_shell::add_window(shell::kMainWindow);
    fake_shell::script_updates(c.script);
    fake_shell::answer_dialogs(c.answers);
    handle_menu_event(app, shell::MenuEvent{"check_for_updates"});
    // Lets the spawned run go through its dialogs, so its steps are in the record when it is read
    // below.
    fake_shell::finish_tasks();

    std::vector<Step> steps;
    std::optional<std::thread::id> run_thread;
    for (const auto& call : fake_shell::calls()) {
      // A call counts as main when it came from the thread that called handle_menu_event; any
      // other thread is the run.
      const bool main = call.thread == std::this_thread::get_id();
      steps.push_back({call.operation, main ? On::kMain : On::kRun});
      // Main-thread calls skip the run-thread check, which is what lets restart_app on the main
      // thread follow the run's steps.
      if (main) continue;
      // One run: every step off the main thread comes from the same task.
      if (!run_thread) run_thread = call.thread;
      EXPECT_EQ(call.thread, *run_thread) << call.operation;
    }
    EXPECT_EQ(steps, c.expected);
  }
}

struct BuildCase {
  const char* failing;
  const char* last;  // the last step asked of the service
};

TEST(MenuBuild, TheServicesFirstRefusalEndsTheBuild) {
  // Failing the bare text new_menu_bar refuses the recorded step that carries the four submenu
  // titles, so a failing text need only begin the operation, as this case expects.
  const std::vector<BuildCase> cases = {
      {"new_submenu larkfold", "new_submenu larkfold"},
      {"append larkfold settings", "append larkfold settings"},
      {"new_submenu Edit", "new_submenu Edit"},
      {"append View reload", "append View reload"},
      {"append Window standard", "append Window standard"},
      {"new_menu_bar", "new_menu_bar larkfold Edit View Window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    fake_shell::reset();
    fake_shell::fail_operation(c.failing);
    const auto built = build_menu();
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().text.find(c.failing), std::string::npos) << built.error().text;
    const auto asked = fake_shell::operations();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), c.last);
    // The count catches a refused step being asked again, which back() alone would miss.
    EXPECT_EQ(std::ranges::count(asked, asked.back()), 1) << "nothing after the refusal";
  }
  // After the failing cases, an unhindered build succeeds and ends in the menu bar of the four
  // submenus, in order.
  fake_shell::reset();
  const auto built = build_menu();
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(fake_shell::operations().back(), "new_menu_bar larkfold Edit View Window");
}

}  // namespace
}  // namespace lrk::menu
