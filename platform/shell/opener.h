#pragma once
// The external opener: hands a URL to the desktop's default handler for its scheme.
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::shell {

// Returns once the desktop has accepted or refused the request; it does not wait for the
// handler to finish. Safe from any thread.
Result<void> open_url(std::string_view url);

// Asks over the main window whether to open `url` with the desktop's application for its
// `scheme` ("Open this link with {application}?", Open / Cancel, Cancel by default; it takes
// an answer only from a second after it appears) and opens it there on Open. While the main window
// shows the product's own page the question offers "Always allow", and a scheme the user always
// allows opens without the question; elsewhere it is asked every time. While one question is
// open, another link is not opened (one "[nav]" line). Main thread; returns before the answer.
// Fails at once when the desktop has no application for the scheme.
[[nodiscard]] Result<void> open_in_app_after_asking(const std::string& url,
                                                    const std::string& scheme);

}  // namespace lrk::shell
