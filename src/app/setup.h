#pragma once
#include "core/context/app_context.h"
#include "core/error.h"
#include "core/url/url.h"
#include "shell/app.h"

namespace lrk::app {

// The one-time setup step: creates the main window on the splash page and wires the rest.
// Runs on the main thread when the event loop is ready. Started in the background, the window
// is made and loads the app as usual but stays hidden until something brings it forward.
[[nodiscard]] Result<void> setup(const url::Url& app_url, const AppContext& context,
                                 shell::StartMode mode);

}  // namespace lrk::app
