/*
 * Tests fix the window-state file format and the checks applied to its records.
 * serialise_state_table and parse_state_table convert an ordered table of label and WindowState
 * pairs to and from JSON, and the parser rejects the whole file on any bad record.
 * corner_on_monitor tests a saved geometry against a monitor rectangle, and within_window_limits
 * clamps its numbers. WindowState is built positionally as width, height, x, y, prev_x, prev_y,
 * maximized, visible, decorated, fullscreen.
 */
#include "core/window_state/window_state.h"

#include <gtest/gtest.h>

#include <string>

namespace lrk::window_state {
namespace {

// The exact text the serialiser must produce: two-space indent, one object per label, fields
// always in this order.
constexpr const char* kComplete = R"({
  "main": {
    "width": 2360,
    "height": 1560,
    "x": -40,
    "y": 120,
    "prev_x": 10,
    "prev_y": 20,
    "maximized": true,
    "visible": false,
    "decorated": true,
    "fullscreen": false
  }
})";

TEST(WindowStateFile, WritesFieldsInOrderWithTwoSpaces) {
  const StateTable table{
      {"main", WindowState{2360, 1560, -40, 120, 10, 20, true, false, true, false}}};
  EXPECT_EQ(serialise_state_table(table), kComplete);
  // An empty table serialises to "{}" with no line break inside.
  EXPECT_EQ(serialise_state_table({}), "{}");
}

TEST(WindowStateFile, ReadsWhatItWrites) {
  auto table = parse_state_table(kComplete);
  ASSERT_TRUE(table) << table.error().text;
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ((*table)[0].first, "main");
  EXPECT_EQ((*table)[0].second,
            (WindowState{2360, 1560, -40, 120, 10, 20, true, false, true, false}));
  // Two labels keep their order; extreme values survive the round trip.
  const StateTable two{{"main", WindowState{4294967295u, 0, -2147483647 - 1, 2147483647, 0, 0,
                                            false, true, false, true}},
                       {"about", kDefaultWindowState}};
  // The extremes are a width at the unsigned 32-bit maximum and an x at the signed 32-bit minimum.
  // Labels come back in the order written, not sorted: "about" stays after "main".
  auto again = parse_state_table(serialise_state_table(two));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, two);
}

// Unknown keys such as "monitor" and "always_on_top" are skipped, not rejected.
TEST(WindowStateFile, OtherFieldsAreIgnored) {
  auto table = parse_state_table(
      R"({"main": {"width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": true,
          "monitor": "HDMI-1", "always_on_top": true}})");
  ASSERT_TRUE(table) << table.error().text;
  EXPECT_EQ((*table)[0].second, (WindowState{1, 2, 3, 4, 5, 6, false, true, true, true}));
}

TEST(WindowStateFile, AnyFaultFailsTheWholeFile) {
  // record_tail holds the fields the cases share; each case adds width, height and prev_y, or
  // deliberately leaves one out or makes one bad.
  const std::string record_tail =
      R"("x": 3, "y": 4, "prev_x": 5, "maximized": false, "visible": true, "decorated": true,
         "fullscreen": false)";
  // Rejected inputs include a width of -1 or 4294967296 (2^32) in an unsigned 32-bit field, a
  // signed value one below -2^31, a fraction, a number written as a string, and 0 for a boolean. A
  // file whose first record is fine but whose second lacks fields also fails.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"syntax error", R"({"main": {"width": 1,})"},
      {"not an object", "[]"},
      {"record not an object", R"({"main": 5})"},
      {"prev_y missing", R"({"main": {"width": 1, "height": 2, )" + record_tail + "}}"},
      {"width negative",
       R"({"main": {"width": -1, "height": 2, "prev_y": 6, )" + record_tail + "}}"},
      {"width above 32 bits",
       R"({"main": {"width": 4294967296, "height": 2, "prev_y": 6, )" + record_tail + "}}"},
      {"x below 32 bits",
       R"({"main": {"width": 1, "height": 2, "prev_y": -2147483649, )" + record_tail + "}}"},
      {"fraction", R"({"main": {"width": 1.5, "height": 2, "prev_y": 6, )" + record_tail + "}}"},
      {"number as text",
       R"({"main": {"width": "1", "height": 2, "prev_y": 6, )" + record_tail + "}}"},
      {"flag as number", R"({"main": {"width": 1, "height": 2, "prev_y": 6, "x": 3, "y": 4,
          "prev_x": 5, "maximized": 0, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"one good one bad", std::string(R"({"a": )") + R"({"width": 1, "height": 2, "prev_y": 6, )" +
                               record_tail + R"(}, "main": {"width": 1})"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_state_table(c.text)) << c.what;
  }
  // The well-formed variant of the same record parses.
  EXPECT_TRUE(parse_state_table(R"({"main": {"width": 1, "height": 2, "prev_y": 6, )" +
                                record_tail + "}}"));
}

TEST(WindowStateRecord, DefaultMeansNothingSaved) {
  // Zero size and position with visible and decorated set is the record the tests treat as nothing
  // saved.
  EXPECT_EQ(kDefaultWindowState, (WindowState{0, 0, 0, 0, 0, 0, false, true, true, false}));
}

TEST(WindowStateRecord, CornerOnMonitor) {
  // Rects are written as x, y, width, height, so the first monitor spans x 0 to 1600 and the
  // second starts where it ends.
  const Rect monitor{0, 0, 1600, 1000};
  const Rect right{1600, 0, 1920, 1080};
  // A window counts when any of its four corners lies on the monitor, left and top edges included,
  // right and bottom edges excluded. A window at x -800 with width 800 has its right corners at x
  // 0 and counts; one at x 1600 belongs only to the next monitor; covering the monitor with every
  // corner outside does not count.
  const struct {
    const char* what;
    WindowState window;
    bool on_first;
    bool on_right;
  } cases[] = {
      {"inside", {800, 600, 100, 100}, true, false},
      {"top-left corner exactly at the origin", {800, 600, 0, 0}, true, false},
      {"only the bottom-right corner inside", {800, 600, -790, -590}, true, false},
      {"only the top-right corner inside", {800, 600, -790, 900}, true, false},
      {"bottom-left on the first, bottom-right on the next", {800, 600, 1500, -590}, true, true},
      {"left edge on the right edge: on the next monitor", {800, 600, 1600, 10}, false, true},
      {"right edge on the left edge: inclusive", {800, 600, -800, 10}, true, false},
      {"bottom edge on the top edge: inclusive", {800, 600, 10, -600}, true, false},
      {"one pixel above", {800, 600, 10, -601}, false, false},
      {"far away", {800, 600, 5000, 5000}, false, false},
      {"covers the monitor, no corner inside", {4000, 3000, -100, -100}, false, false},
      {"huge numbers do not overflow",
       {4294967295u, 4294967295u, 2147483647, 2147483647},
       false,
       false},
  };
  // In the last case x + width is 2147483647 + 4294967295, past both 32-bit ranges; the expected
  // false means the sum must not wrap.
  for (const auto& c : cases) {
    EXPECT_EQ(corner_on_monitor(c.window, monitor), c.on_first) << c.what;
    EXPECT_EQ(corner_on_monitor(c.window, right), c.on_right) << c.what;
  }
}

// Width and height are capped at 32767, positions are clamped to -32768..32767, and flags pass
// through unchanged. For example, the file's largest record, width 4294967295 and y -2147483648,
// becomes 32767 and -32768.
TEST(WindowLimits, SavedValuesComeWithinWhatAWindowCanBe) {
  const struct Case {
    const char* what;
    WindowState saved;
    WindowState applied;
  } cases[] = {
      {"an ordinary record stays",
       {2360, 1560, -40, 120, 10, 20, true, false, true, false},
       {2360, 1560, -40, 120, 10, 20, true, false, true, false}},
      {"the limits themselves stay",
       {32767, 32767, -32768, 32767, -32768, 32767, false, true, true, false},
       {32767, 32767, -32768, 32767, -32768, 32767, false, true, true, false}},
      {"the largest numbers the file can hold",
       {4294967295u, 4294967295u, 2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1, false,
        true, false, true},
       {32767, 32767, 32767, -32768, 32767, -32768, false, true, false, true}},
      {"nothing saved stays nothing saved", kDefaultWindowState, kDefaultWindowState},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(within_window_limits(c.saved), c.applied) << c.what;
  }
}

}  // namespace
}  // namespace lrk::window_state
