/*
 * Checks how an autostart desktop entry is written and read back. exec_argument turns one command
 * argument into its form on the Exec line. entry_text builds the whole entry, or yields nothing
 * when a value cannot be written. starts_at_login reads an entry and decides whether it would
 * start at login, and the written entry must pass that reader.
 */
#include "core/autostart/autostart_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace lrk::autostart {
namespace {

// An argument stays bare unless it holds a space, a quote, `$`, a backtick, a backslash or is
// empty. For example "/home/a b/..." is quoted for its space, "it's" is quoted for its apostrophe,
// and the empty argument becomes "" so that it still counts as an argument.
TEST(ExecArgument, QuotesAndEscapesAsTheExecKeyNeeds) {
  const struct {
    const char* argument;
    const char* written;
  } cases[] = {
      {"/usr/bin/larkfold", "/usr/bin/larkfold"},
      {"--background", "--background"},
      {"/home/a b/.local/bin/larkfold", R"("/home/a b/.local/bin/larkfold")"},
      // Quoting escapes " ` $ \ with a backslash; the string rule then doubles each backslash.
      {R"(/opt/x"y)", R"("/opt/x\\"y")"},
      {"/opt/$HOME", R"("/opt/\\$HOME")"},
      {"/opt/a`b", R"("/opt/a\\`b")"},
      {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
      // A field code would be expanded by the launcher: a literal % is doubled.
      {"/opt/100%/larkfold", "/opt/100%%/larkfold"},
      {"/opt/it's", R"("/opt/it's")"},
      {"", R"("")"},
  };
  // Streaming the input argument makes a failing case name itself.
  for (const auto& c : cases) EXPECT_EQ(exec_argument(c.argument), c.written) << c.argument;
}

// The expected text fixes both the keys and their order. Only the program path, which has a space,
// is quoted; "--background" is written bare.
TEST(EntryText, WritesAnApplicationEntryThatStartsAtLogin) {
  const auto text = entry_text({.name = "larkfold",
                                .icon = "app.larkfold.desktop",
                                .command = {"/a b/larkfold", "--background"}});
  // This is a fatal assertion, so an empty result stops here instead of being dereferenced below.
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      "[Desktop Entry]\nType=Application\nName=larkfold\nIcon=app.larkfold.desktop\n"
      "Exec=\"/a b/larkfold\" --background\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(starts_at_login(*text));
}

// Each of these yields no text: an empty command, an empty program, a newline in the program, and
// a newline in the name. A newline inside a value would split that value across two lines of the
// entry.
TEST(EntryText, RefusesWhatNoExecLineCarries) {
  EXPECT_FALSE(entry_text({.name = "larkfold", .icon = "", .command = {}}));
  EXPECT_FALSE(entry_text({.name = "larkfold", .icon = "", .command = {"", "--background"}}));
  EXPECT_FALSE(entry_text({.name = "larkfold", .icon = "", .command = {"/a\nb", "--background"}}));
  EXPECT_FALSE(entry_text({.name = "lark\nfold", .icon = "", .command = {"/a"}}));
}

// Spaces around `=` still count, and either Hidden=true or X-GNOME-Autostart-enabled=false turns
// the entry off. Leading comments, blank lines and CRLF endings are tolerated. The result is false
// for empty text, for keys outside any group, and for a file with only another group.
TEST(StartsAtLogin, ReadsTheEntryTheWayTheSessionDoes) {
  const struct {
    const char* text;
    bool starts;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=larkfold --background\n", true},
      {"[Desktop Entry]\nExec=larkfold\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=larkfold\nHidden = true\n", false},
      {"[Desktop Entry]\nExec=larkfold\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=larkfold\nX-GNOME-Autostart-enabled=false\n", false},
      // Keys of another group do not count.
      {"[Desktop Entry]\nExec=larkfold\n[Desktop Action x]\nHidden=true\n", true},
      {"# comment\n\n[Desktop Entry]\r\nExec=larkfold\r\n", true},
      {"", false},
      {"Exec=larkfold\n", false},
      {"[Other]\nExec=larkfold\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(starts_at_login(c.text), c.starts) << c.text;
}

}  // namespace
}  // namespace lrk::autostart
