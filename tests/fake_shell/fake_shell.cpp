/*
 * Keeps the whole recording shell's shared state behind one mutex: the call log, the windows that
 * exist, the operation prefixes that fail, the event listeners and the main thread's id. Every
 * window and event operation goes through record(), which logs the call before reporting any
 * failure, so a failed operation still shows in calls(). Window operations log their label, and
 * events log "" or their target. reset() is what sets the main thread, so a test calls it before
 * anything compares against on_main_thread or all_on_main_thread.
 */
#include "fake_shell.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "recording.h"
#include "shell/events.h"
#include "shell/window.h"

namespace lrk::fake_shell {

namespace {

// An event name and its handler, which listen stores and unlisten drops; emit only records and
// calls no handler.
struct Listener {
  std::string event;
  shell::EventHandler handler;
};

struct State {
  std::mutex lock;
  std::thread::id main_thread;
  // std::less<> makes the set transparent, so Window::find can look up a string_view label without
  // building a string.
  std::set<std::string, std::less<>> windows;
  std::vector<std::string> failing;
  std::vector<Call> calls;
  std::map<shell::ListenerId, Listener> listeners;
  // Ids start at 1 and only grow; reset() clears the listeners but does not rewind this, so an id
  // is not reused within a run.
  shell::ListenerId next_listener = 1;
};

State& state() {
  static State s;
  return s;
}

// Nine characters and the NUL: r=255, g=0, b=16, a=128 gives "#ff001080".
std::string hex(shell::Rgba colour) {
  char text[10];
  std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", colour.r, colour.g, colour.b, colour.a);
  return text;
}

}  // namespace

// The call is logged whether or not it fails. For example, under the prefix "set_background" the
// operation "set_background #000000ff" is logged, and its error names that full text.
Result<void> record(std::string_view window, std::string operation) {
  State& s = state();
  const std::lock_guard held(s.lock);
  const bool failing = std::ranges::any_of(
      s.failing, [&](const std::string& prefix) { return operation.starts_with(prefix); });
  s.calls.push_back({std::string(window), std::move(operation), std::this_thread::get_id()});
  if (failing) return fail("the fake shell was told to fail " + s.calls.back().operation);
  return {};
}

std::thread::id main_thread() {
  const std::lock_guard held(state().lock);
  return state().main_thread;
}

void reset() {
  // Tasks a test left running end first: they may still record.
  reset_tasks();
  reset_dialogs();
  reset_updates();
  State& s = state();
  const std::lock_guard held(s.lock);
  // The thread that resets becomes the main thread for on_main_thread and all_on_main_thread.
  s.main_thread = std::this_thread::get_id();
  s.windows.clear();
  s.failing.clear();
  s.calls.clear();
  s.listeners.clear();
}

void add_window(std::string label) {
  const std::lock_guard held(state().lock);
  state().windows.insert(std::move(label));
}

void fail_operation(std::string operation) {
  const std::lock_guard held(state().lock);
  state().failing.push_back(std::move(operation));
}

std::vector<Call> calls() {
  const std::lock_guard held(state().lock);
  // Returns a copy, so a test can read it while tasks keep recording.
  return state().calls;
}

std::vector<std::string> operations() {
  std::vector<std::string> out;
  for (const auto& call : calls()) out.push_back(call.operation);
  return out;
}

bool all_on_main_thread() {
  const std::lock_guard held(state().lock);
  return std::ranges::all_of(state().calls,
                             [](const Call& c) { return c.thread == state().main_thread; });
}

}  // namespace lrk::fake_shell

namespace lrk::shell {

using fake_shell::record;

std::optional<Window> Window::find(std::string_view label) {
  auto& s = fake_shell::state();
  const std::lock_guard held(s.lock);
  // Only labels from add_window or a successful create_window are found.
  if (!s.windows.contains(label)) return std::nullopt;
  return Window(std::string(label));
}

Result<Window> create_window(WindowSettings settings) {
  // A failing create_window is logged but adds no window, so a later find of that label gives
  // nullopt.
  if (auto made = record(settings.label, "create_window"); !made) {
    return std::unexpected(made.error());
  }
  fake_shell::add_window(settings.label);
  return Window(std::move(settings.label));
}

Result<void> Window::show() const {
  return record(label_, "show");
}
Result<void> Window::hide() const {
  return record(label_, "hide");
}
Result<void> Window::focus() const {
  return record(label_, "focus");
}
Result<void> Window::unminimize() const {
  return record(label_, "unminimize");
}
Result<void> Window::set_background(Rgba colour) const {
  return record(label_, "set_background " + fake_shell::hex(colour));
}
Result<void> Window::set_webview_background(Rgba colour) const {
  return record(label_, "set_webview_background " + fake_shell::hex(colour));
}
Result<void> Window::set_theme(Theme theme) const {
  return record(label_, theme == Theme::kDark ? "set_theme dark" : "set_theme light");
}
Result<void> Window::toggle_maximize() const {
  return record(label_, "toggle_maximize");
}
// Answers false whenever the record succeeds.
Result<bool> Window::is_fullscreen() const {
  if (auto asked = record(label_, "is_fullscreen"); !asked) {
    return std::unexpected(asked.error());
  }
  return false;
}
Result<void> Window::start_dragging() const {
  return record(label_, "start_dragging");
}
Result<void> Window::reload() const {
  return record(label_, "reload");
}
// The handler is dropped, so no close is ever put to it.
void Window::on_close_requested(std::function<CloseResponse()>) const {
  (void)record(label_, "on_close_requested");
}

ListenerId listen(std::string event, EventHandler handler) {
  (void)record("", "listen " + event);
  auto& s = fake_shell::state();
  const std::lock_guard held(s.lock);
  const ListenerId id = s.next_listener++;
  s.listeners.emplace(id, fake_shell::Listener{std::move(event), std::move(handler)});
  return id;
}

void unlisten(ListenerId id) {
  (void)record("", "unlisten");
  auto& s = fake_shell::state();
  const std::lock_guard held(s.lock);
  s.listeners.erase(id);
}

void emit(std::string_view event, std::string_view payload_json) {
  (void)record("", "emit " + std::string(event) + " " + std::string(payload_json));
}

void emit_to(std::string_view target, std::string_view event, std::string_view payload_json) {
  (void)record(std::string(target),
               "emit_to " + std::string(event) + " " + std::string(payload_json));
}

}  // namespace lrk::shell
