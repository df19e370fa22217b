#pragma once
// The external opener: hands a URL to the desktop's default handler for its scheme.
#include <string_view>

#include "core/error.h"

namespace lrk::shell {

// Returns once the desktop has accepted or refused the request; it does not wait for the
// handler to finish. Safe from any thread.
Result<void> open_url(std::string_view url);

}  // namespace lrk::shell
