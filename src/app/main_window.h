#pragma once
#include <functional>
#include <string>

#include "core/error.h"
#include "core/url/url.h"
#include "shell/window.h"

namespace lrk::app {

// Creates the main window with its fixed settings on the splash page; `embedding_policy` is
// the content security policy that limits what its documents may embed. A hidden window loads
// its page all the same.
[[nodiscard]] Result<shell::Window> create_main_window(
    std::string init_script, std::function<bool(const shell::Navigation&)> navigation_guard,
    std::string embedding_policy, shell::Visibility visibility);

// The window-event handler: a close request hides the window instead; the page stays alive.
void attach_window_events(const shell::Window& window);

}  // namespace lrk::app
