#pragma once

namespace lrk::app {

// Starts larkfold: resolves the app URL, registers the services, builds the application and
// gives the main thread to the event loop. Returns only to end the process.
[[noreturn]] void run();

}  // namespace lrk::app
