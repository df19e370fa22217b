#pragma once
// Windows as larkfold's features see them: a handle that names a window by its label. Every
// operation runs on the main thread (it is handed there when called from another thread) and
// reports a failure as a value; a handle whose window is gone fails every operation.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/colour/rgba.h"
#include "core/error.h"
#include "core/url/url.h"

namespace lrk::shell {

// The label of larkfold's one window.
inline constexpr const char* kMainWindow = "main";

enum class Theme { kDark, kLight };

using Rgba = colour::Rgba;

enum class CloseResponse { kClose, kKeep };

// Whether a new window is shown at once or waits, hidden, until it is shown.
enum class Visibility { kShown, kHidden };

// Whose navigation it is: the window's own page (its top-level document), a frame inside it, or
// not reported (an engine that does not say; the window's content security policy then has to
// keep frames from navigating where the guard would refuse them).
enum class NavigationFrame { kMain, kFrame, kNotReported };

// What started it: an action of the user's in the window (a click, a key press), or the page on
// its own (a script, a refresh, a redirect that no action of the user's began).
enum class NavigationCause { kUserAction, kPage };

// A navigation that the web view is about to perform, as the navigation guard judges it.
struct Navigation {
  url::Url url;
  NavigationFrame frame;
  NavigationCause cause;
};

// Navigations whose URL is longer than this are refused before anything looks at them, with
// one "[nav]" line: browsers refuse such URLs too, and copying them costs the window's process
// memory and time.
inline constexpr std::size_t kMaxNavigationUrlBytes = std::size_t{2} << 20;

struct WindowSettings {
  std::string label;
  std::string title;
  int width;
  int height;
  int min_width;
  int min_height;
  Rgba background;
  Theme theme;
  std::string first_page;
  // Runs at the start of every top-level document, before the page's own scripts.
  std::string init_script;
  // Consulted before every navigation of every frame (downloads excepted) whose URL parses and
  // is not too long (kMaxNavigationUrlBytes); true lets it proceed.
  std::function<bool(const Navigation&)> navigation_guard;
  // A content security policy applied to every document, as if its server had sent it; empty
  // for none.
  std::string content_security_policy = {};
  // A hidden window keeps its remembered place and size for when it is first shown.
  Visibility visibility = Visibility::kShown;
};

class Window {
 public:
  // Looks the window up by its label; nullopt when there is none.
  [[nodiscard]] static std::optional<Window> find(std::string_view label);

  const std::string& label() const { return label_; }

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> focus() const;
  Result<void> unminimize() const;
  Result<void> set_background(Rgba colour) const;
  Result<void> set_webview_background(Rgba colour) const;
  Result<void> set_theme(Theme theme) const;
  Result<void> toggle_maximize() const;
  [[nodiscard]] Result<bool> is_fullscreen() const;
  Result<void> start_dragging() const;
  Result<void> reload() const;

  // Called on the main thread for each close request; Keep cancels the close.
  void on_close_requested(std::function<CloseResponse()> handler) const;

 private:
  friend Result<Window> create_window(WindowSettings settings);
  explicit Window(std::string label) : label_(std::move(label)) {}
  std::string label_;
};

// Creates a window with its web view on the first page. Main thread only.
[[nodiscard]] Result<Window> create_window(WindowSettings settings);

// Brings the labelled window forward: unminimize, show and focus, in that order, each tried
// whatever became of the one before. Does nothing when there is no such window.
inline void bring_forward(std::string_view label) {
  if (auto window = Window::find(label)) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->focus();
  }
}

}  // namespace lrk::shell
