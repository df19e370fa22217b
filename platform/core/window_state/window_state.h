#pragma once
// The remembered state of larkfold's windows, as the state file ".window-state.json" holds it:
// one record per window label. Sizes and positions are physical pixels.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace lrk::window_state {

inline constexpr const char* kStateFileName = ".window-state.json";

struct WindowState {
  std::uint32_t width = 0;   // inner (content) width
  std::uint32_t height = 0;  // inner (content) height
  std::int32_t x = 0;        // left edge of the frame, screen coordinates
  std::int32_t y = 0;        // top edge of the frame
  std::int32_t prev_x = 0;   // "x" before the most recent move
  std::int32_t prev_y = 0;   // "y" before the most recent move
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// The record that stands for "nothing saved": a record equal to it counts as missing.
inline constexpr WindowState kDefaultWindowState{};

// Label to record, in the order the labels were first stored.
using StateTable = std::vector<std::pair<std::string, WindowState>>;

// The record stored under `label`, or nullptr.
[[nodiscard]] WindowState* find_record(StateTable& table, std::string_view label);

// Reads the state file's text. The text must be a JSON object whose every value is a record with
// all ten fields of the right type and range; other fields are ignored. Any fault fails the
// whole table.
[[nodiscard]] Result<StateTable> parse_state_table(std::string_view text);

// Writes the table as the state file holds it: fields in their fixed order, two-space indent.
[[nodiscard]] std::string serialise_state_table(const StateTable& table);

// The largest size and the farthest position a window can have: X11 carries window coordinates
// and sizes in 16 bits. A saved value beyond them comes from something else than the store.
inline constexpr std::int32_t kMaxWindowExtent = 32767;
inline constexpr std::int32_t kMinWindowPosition = -32768;

// `state` with its size and positions brought within those limits; the flags stay.
[[nodiscard]] WindowState within_window_limits(WindowState state);

// A rectangle in physical screen pixels.
struct Rect {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

// True when at least one corner of the saved window rectangle ("x", "y", "width", "height") lies
// inside `monitor` (left and top edges inclusive, right and bottom edges exclusive).
[[nodiscard]] bool corner_on_monitor(const WindowState& state, const Rect& monitor);

}  // namespace lrk::window_state
