#pragma once

namespace lrk::lib {

// Starts larkfold: resolves the app URL, registers the services, builds the application and
// gives the main thread to the event loop. Returns only to end the process.
[[noreturn]] void run();

}  // namespace lrk::lib
