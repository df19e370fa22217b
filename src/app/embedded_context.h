#pragma once
#include "core/context/app_context.h"
#include "core/error.h"

namespace lrk::app {

// Creates the application context from what the build embedded: identity, configuration,
// the local asset origin's pages, the default window icon and the access policy's source.
[[nodiscard]] Result<AppContext> create_app_context();

}  // namespace lrk::app
