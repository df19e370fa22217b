/*
 * Checks that parse_accelerator accepts modifiers in any order and in any letter case, and that
 * keybinder_notation writes them back in one order whatever the input order, followed by the key's
 * keysym name. It also checks that text naming no single key, or an unknown key, fails with an
 * error containing a given phrase.
 */
#include "core/shortcut/accelerator.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lrk::shortcut {
namespace {

TEST(Accelerator, ReadsIntoKeybinderNotation) {
  // CmdOrCtrl becomes <Control> but Cmd becomes <Super>; a letter key comes out in lower case (K
  // gives k), and named keys take their keysym spelling (PageUp gives Page_Up, Enter gives Return,
  // - gives minus).
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"CmdOrCtrl+Shift+Space", "<Control><Shift>space"},
      {"commandorcontrol+shift+space", "<Control><Shift>space"},
      {"Shift+CmdOrCtrl+Space", "<Control><Shift>space"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Control+Option+K", "<Control><Alt>k"},
      {"Super+Shift+7", "<Shift><Super>7"},
      {"Cmd+F12", "<Super>F12"},
      {"Alt+PageUp", "<Alt>Page_Up"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl+/", "<Control>slash"},
      {"F1", "F1"},
      {"Escape", "Escape"},
      {"Ctrl+Enter", "<Control>Return"},
  };
  for (const auto& [text, notation] : cases) {
    auto parsed = parse_accelerator(text);
    // An ASSERT failure returns from the whole test, so once one case fails to parse, the later
    // cases go unchecked.
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().text;
    EXPECT_EQ(keybinder_notation(*parsed), notation) << text;
  }
}

TEST(Accelerator, RejectsWhatNamesNoSingleKey) {
  // F0, F25 and the zero-padded F01 are all unknown keys; a trailing "+" or a doubled "+" is
  // reported as an empty part, not as a missing key.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "empty part"},
      {"CmdOrCtrl+Shift", "names no key"},
      {"CmdOrCtrl++Space", "empty part"},
      {"CmdOrCtrl+Shift+", "empty part"},
      {"Ctrl+Ctrl+A", "modifier repeated"},
      {"CmdOrCtrl+Control+A", "modifier repeated"},
      {"Ctrl+A+B", "must end with its one key"},
      {"Space+Ctrl", "must end with its one key"},
      {"Ctrl+Spacebar", "unknown key 'Spacebar'"},
      {"Ctrl+F0", "unknown key"},
      {"Ctrl+F25", "unknown key"},
      {"Ctrl+F01", "unknown key"},
      {"Ctrl+\xc3\xa9", "unknown key"},
      {"Hyper+A", "unknown key 'Hyper'"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().text.find(error), std::string::npos)
        << text << ": " << parsed.error().text;
  }
}

}  // namespace
}  // namespace lrk::shortcut
