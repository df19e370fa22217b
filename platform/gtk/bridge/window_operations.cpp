/*
 * Registers the window operations, each acting on the window whose label the call carries.
 * with_caller_window looks that window up and replies with an error naming the label when none
 * matches; otherwise it passes the window to the operation's lambda and replies with the lambda's
 * Result, so an error from a shell::Window method rejects the page's promise.
 */
#include "gtk/bridge/window_operations.h"

#include "gtk/bridge/bridge.h"
#include "shell/window.h"

namespace lrk::gtk::bridge {

namespace {

// Each operation acts on the window that holds the calling web view.
template <typename Act>
void with_caller_window(const Call& call, const Reply& reply, Act act) {
  auto window = shell::Window::find(call.window_label);
  // For a caller labelled "settings" with no such window, the page sees "window 'settings' not
  // found".
  if (!window) return reply(fail("window '" + call.window_label + "' not found"));
  reply(act(*window));
}

}  // namespace

void install_window_operations() {
  register_operation(
      "window.toggle_maximize", [](const nlohmann::json&, const Call& call, Reply reply) {
        with_caller_window(call, reply, [](const shell::Window& w) -> Result<nlohmann::json> {
          // Success answers null, which resolves the page's promise with no value.
          if (auto done = w.toggle_maximize(); !done) return std::unexpected(done.error());
          return nullptr;
        });
      });
  register_operation(
      "window.is_fullscreen", [](const nlohmann::json&, const Call& call, Reply reply) {
        with_caller_window(call, reply, [](const shell::Window& w) -> Result<nlohmann::json> {
          auto fullscreen = w.is_fullscreen();
          if (!fullscreen) return std::unexpected(fullscreen.error());
          // The boolean goes back to the page as JSON true or false.
          return *fullscreen;
        });
      });
  register_operation(
      "window.start_dragging", [](const nlohmann::json&, const Call& call, Reply reply) {
        with_caller_window(call, reply, [](const shell::Window& w) -> Result<nlohmann::json> {
          if (auto done = w.start_dragging(); !done) return std::unexpected(done.error());
          return nullptr;
        });
      });
  // Present in the window shell but granted to no page.
  register_operation("window.close", [](const nlohmann::json&, const Call& call, Reply reply) {
    with_caller_window(call, reply, [](const shell::Window& w) -> Result<nlohmann::json> {
      // The operation named close calls hide on the window.
      if (auto done = w.hide(); !done) return std::unexpected(done.error());
      return nullptr;
    });
  });
}

}  // namespace lrk::gtk::bridge
