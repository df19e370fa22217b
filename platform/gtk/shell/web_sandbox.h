#pragma once
// WebKit's sandbox for web content: each web process starts under bubblewrap, in namespaces of
// its own (no view of the user's files) with a system-call filter, and reaches the session bus
// only through xdg-dbus-proxy.
#include <webkit2/webkit2.h>

namespace lrk::gtk {

// Switches the sandbox on for `context` when this machine can start it. Where it cannot (a
// helper program missing, no namespaces for this user), or where the environment switches it
// off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS, which WebKit obeys), writes the one line
// "[web] sandbox unavailable: {reason}; pages run without it" and leaves the web processes
// unsandboxed: larkfold still runs. Call before the context starts its first web process.
void enable_web_sandbox(WebKitWebContext* context);

}  // namespace lrk::gtk
