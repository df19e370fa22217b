#pragma once
#include "core/context/app_context.h"
#include "core/error.h"
#include "core/url/url.h"

namespace lrk::app {

// The one-time setup step: creates the main window on the splash page and wires the rest.
// Runs on the main thread when the event loop is ready.
[[nodiscard]] Result<void> setup(const url::Url& app_url, const AppContext& context);

}  // namespace lrk::app
