/*
 * Checks that the theme and capture-shortcut handlers drive the shell in the required order. A
 * fake shell records each operation as a string, can be told to fail one operation, and notes each
 * call's window and whether it ran on the main thread. Each case resets the fake, registers
 * windows, optionally fails one operation, runs the handler and compares the recorded operations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/capture.h"
#include "desktop/theme.h"
#include "fake_shell.h"
#include "shell/window.h"

namespace lrk::desktop {
namespace {

using Operations = std::vector<std::string>;

struct ThemeCase {
  const char* what;
  const char* payload;
  const char* failing;  // an operation the shell fails, or nullptr
  Operations expected;
};

// In the cases, "#336699" gains the alpha "ff". The five-digit "#12345" does not parse, so only
// the theme is set. When the window refuses its colour, the view's colour is not tried but the
// theme still is. A payload without "dark" changes nothing.
TEST(ThemeSync, ColoursTheWindowThenItsViewThenSetsTheTheme) {
  const std::vector<ThemeCase> cases = {
      {"colour and light",
       R"({"bg": "#336699", "dark": false})",
       nullptr,
       {"set_background #336699ff", "set_webview_background #336699ff", "set_theme light"}},
      {"no colour", R"({"dark": true})", nullptr, {"set_theme dark"}},
      {"a colour that does not parse changes only the theme",
       R"({"bg": "#12345", "dark": true})",
       nullptr,
       {"set_theme dark"}},
      {"the window refuses its colour: the view keeps its own, the theme still changes",
       R"({"bg": "#336699", "dark": true})",
       "set_background",
       {"set_background #336699ff", "set_theme dark"}},
      {"the view refuses its colour: the theme still changes",
       R"({"bg": "#336699", "dark": false})",
       "set_webview_background",
       {"set_background #336699ff", "set_webview_background #336699ff", "set_theme light"}},
      {"a malformed payload changes nothing", R"({"bg": "#336699"})", nullptr, {}},
      {"not an object", "null", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_shell::reset();
    fake_shell::add_window(shell::kMainWindow);
    if (c.failing) fake_shell::fail_operation(c.failing);
    handle_theme_event(c.payload);
    EXPECT_EQ(fake_shell::operations(), c.expected);
    // Every call targets the main window, never another.
    for (const auto& call : fake_shell::calls()) EXPECT_EQ(call.window, shell::kMainWindow);
    EXPECT_TRUE(fake_shell::all_on_main_thread());
  }
}

// Only a window named "other" exists, so not even the theme is set.
TEST(ThemeSync, WithoutTheMainWindowNothingIsAsked) {
  fake_shell::reset();
  fake_shell::add_window("other");
  handle_theme_event(R"({"bg": "#336699", "dark": false})");
  EXPECT_EQ(fake_shell::operations(), Operations{});
}

struct CaptureCase {
  const char* what;
  bool window;
  shell::KeyState state;
  const char* failing;
  Operations expected;
};

TEST(CaptureShortcut, BringsTheWindowForwardThenTellsThePage) {
  // A failing step is still recorded, and the steps after it still run.
  const Operations forward = {"unminimize", "show", "focus", "emit lrk:capture null"};
  const std::vector<CaptureCase> cases = {
      {"a press", true, shell::KeyState::kPressed, nullptr, forward},
      {"a release does nothing", true, shell::KeyState::kReleased, nullptr, {}},
      {"without the window the page still hears it",
       false,
       shell::KeyState::kPressed,
       nullptr,
       {"emit lrk:capture null"}},
      {"each step is tried whatever became of the one before", true, shell::KeyState::kPressed,
       "unminimize", forward},
      {"a window that cannot be shown is still focused and the page told", true,
       shell::KeyState::kPressed, "show", forward},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_shell::reset();
    if (c.window) fake_shell::add_window(shell::kMainWindow);
    if (c.failing) fake_shell::fail_operation(c.failing);
    handle_capture_shortcut(c.state);
    EXPECT_EQ(fake_shell::operations(), c.expected);
    EXPECT_TRUE(fake_shell::all_on_main_thread());
  }
}

}  // namespace
}  // namespace lrk::desktop
