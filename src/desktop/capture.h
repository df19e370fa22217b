#pragma once
// The capture shortcut: a system-wide key combination that brings the main window forward and
// asks the page to start a capture.
#include "shell/global_shortcut.h"

namespace lrk::desktop {

inline constexpr const char* kCaptureAccelerator = "CmdOrCtrl+Shift+Space";
inline constexpr const char* kCaptureEvent = "lrk:capture";
// What the combination does, where the desktop asks the user to allow it.
inline constexpr const char* kCaptureDescription = "Capture";

// Called by the global-shortcut service for each press and release of the combination. A press
// unminimizes, shows and focuses the main window (when it exists) and sends "lrk:capture" with
// a null payload to every listener; a release does nothing.
void handle_capture_shortcut(shell::KeyState state);

}  // namespace lrk::desktop
