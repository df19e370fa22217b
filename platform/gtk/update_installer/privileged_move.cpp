/*
 * Starts programs directly with posix_spawn and waits for them, and runs the install helper under
 * pkexec, turning pkexec's exit statuses into failure messages. run_privileged_helper puts
 * pkexec's path in front of the helper's arguments, hands the list to run_and_wait, and picks its
 * message from the returned status.
 */
#include "gtk/update_installer/privileged_move.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace lrk::update_installer {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
// pkexec's own statuses: the approval was refused or dismissed (126), or it could not run (127).
constexpr int kNotAuthorized = 126;
constexpr int kPkexecFailed = 127;

}  // namespace

Result<int> run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawn takes non-const char pointers; these point into `argv`'s strings, which must
  // outlive the call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn reports its error as the return value, not through errno, hence strerror(rc).
  const int rc = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return fail("could not run " + argv[0] + ": " + std::strerror(rc));
  int status = 0;
  // A signal can interrupt waitpid with EINTR; it is retried so the child is still reaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("could not wait for " + argv[0] + ": " + std::strerror(errno));
  }
  // Only a normal exit yields a status; ending by a signal is an error instead.
  if (!WIFEXITED(status)) return fail(argv[0] + " was stopped by a signal");
  return WEXITSTATUS(status);
}

Result<void> run_privileged_helper(const std::vector<std::string>& helper_argv) {
  constexpr std::string_view kFailed = "Failed to install the update with administrator rights";
  std::vector<std::string> argv = helper_argv;
  argv.insert(argv.begin(), kPkexec);
  auto status = run_and_wait(argv);
  if (!status) return fail(std::string(kFailed) + ": " + status.error().text);
  switch (*status) {
    case 0:
      return {};
    case kNotAuthorized:
      return fail(std::string(kFailed) + ": the approval was refused or cancelled");
    case kPkexecFailed:
      return fail(std::string(kFailed) + ": pkexec could not run the install helper");
    // Any other nonzero status, for example 1, lands here.
    default:  // the helper's own line on standard error says why
      return fail(std::string(kFailed) + ": the install helper refused the update");
  }
}

}  // namespace lrk::update_installer
