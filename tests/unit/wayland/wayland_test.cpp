/*
 * Tests pin the shell start-up helpers: how a parsed accelerator becomes the trigger text for the
 * shortcuts portal, how a backend is chosen from an LRK_BACKEND value and a GDK_BACKEND value,
 * which activation tokens are accepted, and how a launch token moves from XDG_ACTIVATION_TOKEN
 * into DESKTOP_STARTUP_ID. The last test writes the real process environment, so it sets or clears
 * both variables on every case and clears what it leaves behind.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/shortcut/accelerator.h"
#include "core/shortcut/portal_trigger.h"
#include "gtk/shell/activation.h"
#include "gtk/shell/backend.h"

namespace lrk::gtk {
namespace {

TEST(PortalTrigger, WritesModifiersInTheShortcutsFormatThenTheKeysym) {
  // Modifiers come out in a fixed order whatever the input order, as the two CmdOrCtrl+Shift
  // spellings show: CTRL before SHIFT and ALT, SHIFT before LOGO. Key names become keysym names,
  // so "PageUp" gives "Page_Up" and "-" gives "minus".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"CmdOrCtrl+Shift+Space", "CTRL+SHIFT+space"},
      {"Shift+CmdOrCtrl+Space", "CTRL+SHIFT+space"},
      {"Ctrl+Alt+Delete", "CTRL+ALT+Delete"},
      {"Super+Shift+7", "SHIFT+LOGO+7"},
      {"Alt+PageUp", "ALT+Page_Up"},
      {"Ctrl+-", "CTRL+minus"},
      {"F5", "F5"},
  };
  for (const auto& [text, trigger] : cases) {
    auto parsed = shortcut::parse_accelerator(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(shortcut::portal_trigger(*parsed), trigger) << text;
  }
}

TEST(BackendChoice, TakesOnlyX11OrWaylandAndLetsGdkBackendWin) {
  struct Case {
    const char* lrk;
    const char* gdk;
    std::optional<std::string> backend;
    bool logs;
  };
  // The table fixes the rules: an unset or empty LRK_BACKEND chooses nothing, silently; only the
  // exact lowercase "x11" or "wayland" is taken; a non-empty GDK_BACKEND wins, silently when it
  // names the same backend and with a log line when it differs; anything else, including "X11", a
  // list or a leading space, is logged and ignored.
  const Case cases[] = {
      {nullptr, nullptr, std::nullopt, false},
      {"", nullptr, std::nullopt, false},
      {"x11", nullptr, "x11", false},
      {"wayland", nullptr, "wayland", false},
      {"x11", "", "x11", false},
      {"x11", "x11", std::nullopt, false},
      {"x11", "wayland", std::nullopt, true},
      {"X11", nullptr, std::nullopt, true},
      {"x11,wayland", nullptr, std::nullopt, true},
      {"broadway", nullptr, std::nullopt, true},
      {" x11", nullptr, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto choice = choose_backend(c.lrk, c.gdk);
    const std::string label =
        std::string(c.lrk ? c.lrk : "(unset)") + " / " + (c.gdk ? c.gdk : "(unset)");
    EXPECT_EQ(choice.backend, c.backend) << label;
    EXPECT_EQ(choice.log_line.has_value(), c.logs) << label;
    // Every log line, whatever the reason, starts with the same prefix; this is checked only when
    // a line is produced.
    if (choice.log_line) {
      EXPECT_TRUE(choice.log_line->starts_with("[config] LRK_BACKEND ")) << *choice.log_line;
    }
  }
}

TEST(BackendChoice, QuotesOnlyAShortPrintableValue) {
  EXPECT_EQ(*choose_backend("bogus", nullptr).log_line,
            "[config] LRK_BACKEND 'bogus' is not one of 'x11' or 'wayland'; ignored");
  // A value carrying a newline must not be echoed, or it would start a second, forged-looking line
  // in the log.
  const std::string hostile = "x\n[nav] forged line";
  const auto line = *choose_backend(hostile.c_str(), nullptr).log_line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find("forged"), std::string::npos);
  // 200 characters is past what gets quoted, so the line must not contain the value.
  const std::string long_value(200, 'a');
  EXPECT_EQ(choose_backend(long_value.c_str(), nullptr).log_line->find(long_value),
            std::string::npos);
}

// Accepted tokens include non-ASCII UTF-8 such as "café"; empty text, a newline, an embedded NUL,
// invalid UTF-8 and anything over 4096 bytes give nullopt, while exactly 4096 bytes still passes.
TEST(ActivationToken, AcceptsPrintableTextOnly) {
  EXPECT_EQ(read_activation_token("kwin-42_abc"), "kwin-42_abc");
  EXPECT_EQ(read_activation_token("gnome-shell/Firefox/1234-5-host_TIME12345"),
            "gnome-shell/Firefox/1234-5-host_TIME12345");
  EXPECT_EQ(read_activation_token("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(read_activation_token(""), std::nullopt);
  EXPECT_EQ(read_activation_token("a\nb"), std::nullopt);
  EXPECT_EQ(read_activation_token(std::string_view("a\0b", 3)), std::nullopt);
  EXPECT_EQ(read_activation_token("\xff\xfe"), std::nullopt);
  EXPECT_EQ(read_activation_token(std::string(4097, 'a')), std::nullopt);
  EXPECT_TRUE(read_activation_token(std::string(4096, 'a')));
}

TEST(ActivationToken, LaunchTokenIsHandedToGtkAndLeavesTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* startup;
    const char* expected_startup;
  };
  // In every case XDG_ACTIVATION_TOKEN ends up removed; a valid one is copied into an unset
  // DESKTOP_STARTUP_ID, an invalid one is dropped, and a DESKTOP_STARTUP_ID that is already set
  // keeps its value.
  const Case cases[] = {
      {"token-1", nullptr, "token-1"},
      // A launcher that sets both gives the same token twice; one already there stays.
      {"token-2", "startup-2", "startup-2"},
      {"bad\ntoken", nullptr, nullptr},
      {nullptr, "startup-3", "startup-3"},
  };
  for (const auto& c : cases) {
    if (c.xdg)
      g_setenv("XDG_ACTIVATION_TOKEN", c.xdg, TRUE);
    else
      g_unsetenv("XDG_ACTIVATION_TOKEN");
    if (c.startup)
      g_setenv("DESKTOP_STARTUP_ID", c.startup, TRUE);
    else
      g_unsetenv("DESKTOP_STARTUP_ID");
    adopt_launch_activation_token();
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
    const char* startup = std::getenv("DESKTOP_STARTUP_ID");
    if (c.expected_startup) {
      ASSERT_NE(startup, nullptr) << (c.xdg ? c.xdg : "");
      EXPECT_STREQ(startup, c.expected_startup);
    } else {
      EXPECT_EQ(startup, nullptr);
    }
  }
  // Clears the last case's DESKTOP_STARTUP_ID so later tests in the process start without a launch
  // token.
  g_unsetenv("DESKTOP_STARTUP_ID");
}

}  // namespace
}  // namespace lrk::gtk
