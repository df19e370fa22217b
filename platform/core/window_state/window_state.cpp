/*
 * Reads and writes the state file's table of window records and adjusts a record before it is used
 * for placement. parse_state_table parses the JSON without exceptions, then turns each member into
 * a WindowState through parse_record, which reads every field with integer_field or bool_field;
 * the first bad field fails the whole table, its label put before the error. serialise_state_table
 * writes the same ten fields back in a fixed order. within_window_limits clamps a record to the
 * X11 range, and corner_on_monitor tests its corners with 64-bit sums so that no addition can
 * overflow.
 */
#include "core/window_state/window_state.h"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

namespace lrk::window_state {

namespace {

using json = nlohmann::ordered_json;

// The JSON number's kind picks the 64-bit type it is read as, and only then is it checked against
// T's range; a float, a string or an out-of-range number falls through to the failure at the end.
template <typename T>
Result<T> integer_field(const json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end()) return fail(std::string("\"") + name + "\" is missing");
  // Whole numbers only, within the field's range; 1.0 is not written by the store.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    // An unsigned value cannot be below any minimum, so only the maximum is checked: 3000000000
    // fails for std::int32_t but passes for std::uint32_t.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(value);
    }
  } else if (it->is_number_integer()) {
    // Only negative numbers arrive here, so for std::uint32_t the minimum of 0 refuses them all:
    // -5 fails.
    const auto value = it->get<std::int64_t>();
    if (value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        value <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(value);
    }
  }
  return fail(std::string("\"") + name + "\" is not a " +
              (std::numeric_limits<T>::is_signed ? "signed" : "unsigned") + " 32-bit number");
}

Result<bool> bool_field(const json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end()) return fail(std::string("\"") + name + "\" is missing");
  if (!it->is_boolean()) return fail(std::string("\"") + name + "\" is not a boolean");
  return it->get<bool>();
}

Result<WindowState> parse_record(const json& record) {
  if (!record.is_object()) return fail("a record is not an object");
  WindowState state;
  const auto width = integer_field<std::uint32_t>(record, "width");
  if (!width) return std::unexpected(width.error());
  state.width = *width;
  const auto height = integer_field<std::uint32_t>(record, "height");
  if (!height) return std::unexpected(height.error());
  state.height = *height;
  // The pairs point into `state`, so one loop fills all four positions; the array's order decides
  // which missing field is reported first.
  const std::array<std::pair<const char*, std::int32_t*>, 4> positions = {
      {{"x", &state.x}, {"y", &state.y}, {"prev_x", &state.prev_x}, {"prev_y", &state.prev_y}}};
  for (const auto& [name, target] : positions) {
    const auto value = integer_field<std::int32_t>(record, name);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }
  const std::array<std::pair<const char*, bool*>, 4> flags = {{{"maximized", &state.maximized},
                                                               {"visible", &state.visible},
                                                               {"decorated", &state.decorated},
                                                               {"fullscreen", &state.fullscreen}}};
  for (const auto& [name, target] : flags) {
    const auto value = bool_field(record, name);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }
  return state;
}

// The far edges are summed in 64 bits, so a rectangle at 2147483000 with width 1000 does not wrap;
// left and top are inclusive, right and bottom exclusive.
bool inside(std::int64_t px, std::int64_t py, const Rect& m) {
  return px >= m.x && px < std::int64_t{m.x} + m.width && py >= m.y &&
         py < std::int64_t{m.y} + m.height;
}

}  // namespace

// A linear scan that returns the first record with that label; the pointer is into the vector, so
// adding records can invalidate it.
WindowState* find_record(StateTable& table, std::string_view label) {
  for (auto& [name, state] : table) {
    if (name == label) return &state;
  }
  return nullptr;
}

Result<StateTable> parse_state_table(std::string_view text) {
  // No exceptions: a text that is not JSON parses to a discarded value.
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("not JSON");
  if (!document.is_object()) return fail("not a JSON object");
  StateTable table;
  for (const auto& [label, record] : document.items()) {
    auto state = parse_record(record);
    if (!state) return fail("'" + label + "': " + state.error().text);
    table.emplace_back(label, *state);
  }
  return table;
}

std::string serialise_state_table(const StateTable& table) {
  // ordered_json keeps insertion order, which gives the fixed field order and the table's label
  // order in the output.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, s] : table) {
    nlohmann::ordered_json record;
    record["width"] = s.width;
    record["height"] = s.height;
    record["x"] = s.x;
    record["y"] = s.y;
    record["prev_x"] = s.prev_x;
    record["prev_y"] = s.prev_y;
    record["maximized"] = s.maximized;
    record["visible"] = s.visible;
    record["decorated"] = s.decorated;
    record["fullscreen"] = s.fullscreen;
    document[label] = std::move(record);
  }
  // Labels are the shell's own ASCII texts; replace rather than throw on anything else.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

WindowState within_window_limits(WindowState state) {
  const auto extent = static_cast<std::uint32_t>(kMaxWindowExtent);
  state.width = std::min(state.width, extent);
  state.height = std::min(state.height, extent);
  // Each position is clamped on its own: x = 40000 becomes 32767 and y = -40000 becomes -32768.
  for (std::int32_t* position : {&state.x, &state.y, &state.prev_x, &state.prev_y}) {
    *position = std::clamp(*position, kMinWindowPosition, kMaxWindowExtent);
  }
  return state;
}

bool corner_on_monitor(const WindowState& state, const Rect& monitor) {
  const std::int64_t left = state.x;
  const std::int64_t top = state.y;
  // A window at x = 32767 with width 32767 gives right = 65534 here without overflow.
  const std::int64_t right = left + state.width;
  const std::int64_t bottom = top + state.height;
  return inside(left, top, monitor) || inside(right, top, monitor) ||
         inside(left, bottom, monitor) || inside(right, bottom, monitor);
}

}  // namespace lrk::window_state
