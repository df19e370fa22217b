#pragma once
// One run of the update flow: check, ask, download and install, offer a restart. The outside
// world comes in as ports, so the flow runs the same against the window shell and against fakes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/updates/update_record.h"
#include "shell/dialogs.h"
#include "shell/update_installer.h"

namespace lrk::updater {

enum class RunKind {
  kStartup,      // waits, then checks quietly
  kInteractive,  // "Check for Updates…": checks at once and also reports "up to date"
};

// The startup run's wait before its first request.
inline constexpr std::chrono::milliseconds kStartupDelay{3000};

struct FlowPorts {
  // Waits; false when the application is ending and the run should end instead.
  std::function<bool(std::chrono::milliseconds)> wait;
  std::function<Result<std::unique_ptr<shell::UpdateInstaller>>()> prepare;
  // Shows an application-modal dialog and returns the chosen button, nullopt when dismissed.
  std::function<std::optional<std::size_t>(const shell::MessageDialog&)> ask;
  std::function<void()> restart;
  std::function<void(std::string_view line)> log;  // one diagnostic line, without newline
  // True once the application is ending (the run's requests are then cut short).
  std::function<bool()> stopping = [] { return false; };
};

// The body of one run, on a background task. Never fails: every failure ends the run after its
// "[updater] …" line. While one run downloads and installs, another run that gets there ends
// with a failure line instead of touching the bundle.
void run_update_flow(RunKind kind, const FlowPorts& ports);

}  // namespace lrk::updater
