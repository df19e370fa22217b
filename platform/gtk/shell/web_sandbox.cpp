#include "gtk/shell/web_sandbox.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::gtk {

namespace {

// The programs WebKit starts its sandbox with: it looks for them at these fixed paths only.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";
// WebKit reads this variable itself and, when it is set to anything but "0" (the empty text
// included), starts every web process without the sandbox, whatever the context asks for.
constexpr const char* kSwitchedOff = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
constexpr std::string_view kLeftOn = "0";

bool is_program(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && ::access(path, X_OK) == 0;
}

int end_at_once(void* /*unused*/) {
  return 0;
}

// Whether this process may create the namespaces that bubblewrap puts a web process in: a mount
// and a process-id namespace, inside a new user namespace unless we are root (bubblewrap run by
// root makes them directly). A child is created in them and ends at once; it shares this
// process's memory and this thread waits for it, so nothing is copied and the probe costs
// about a tenth of a millisecond.
Result<void> can_create_namespaces() {
  const bool root = ::getuid() == 0 && ::geteuid() == 0;
  const int namespaces = CLONE_NEWNS | CLONE_NEWPID | (root ? 0 : CLONE_NEWUSER);
  constexpr std::size_t kStackSize = 16 * 1024;
  std::vector<char> stack(kStackSize);
  const pid_t child = ::clone(end_at_once, stack.data() + stack.size(),
                              CLONE_VM | CLONE_VFORK | namespaces | SIGCHLD, nullptr);
  if (child < 0) {
    const std::string why = std::strerror(errno);
    return fail(root ? "namespaces cannot be created (" + why + ")"
                     : "this user may not create user namespaces (" + why + ")");
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return {};
}

Result<void> sandbox_available() {
  // Inside Flatpak, WebKit asks the Flatpak portal for the sandbox instead.
  if (::access("/.flatpak-info", F_OK) == 0) return {};
  if (!is_program(kBubblewrap)) {
    return fail(std::string("bubblewrap is not installed (") + kBubblewrap + ")");
  }
  if (!is_program(kDbusProxy)) {
    return fail(std::string("xdg-dbus-proxy is not installed (") + kDbusProxy + ")");
  }
  return can_create_namespaces();
}

// Whether the environment switches the sandbox off. It is a developer's explicit choice and is
// honoured (whoever sets this process's environment could change its code as well), but never
// silently.
Result<void> not_switched_off() {
  const char* value = std::getenv(kSwitchedOff);
  if (value != nullptr && value != kLeftOn) return fail(std::string(kSwitchedOff) + " is set");
  return {};
}

void say_unavailable(const Error& why) {
  std::fprintf(stderr, "[web] sandbox unavailable: %s; pages run without it\n", why.text.c_str());
}

}  // namespace

void enable_web_sandbox(WebKitWebContext* context) {
  if (auto available = sandbox_available(); !available) return say_unavailable(available.error());
  // Pages need no path of the user's: downloads, uploads and printing go through this process.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (auto kept = not_switched_off(); !kept) say_unavailable(kept.error());
}

}  // namespace lrk::gtk
