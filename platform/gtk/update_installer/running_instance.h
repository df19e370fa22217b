#pragma once
// Whether an instance of the application runs, as the session bus knows it.
#include <string>

namespace lrk::update_installer {

// Whether a live process owns the application's name on the session bus. False when there is no
// session bus, nobody owns the name, or its owner has ended (a process that was just reaped may
// still be listed for a moment).
[[nodiscard]] bool instance_running(const std::string& application_id);

}  // namespace lrk::update_installer
