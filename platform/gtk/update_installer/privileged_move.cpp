#include "gtk/update_installer/privileged_move.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace lrk::update_installer {
namespace {

// $1 bundle, $2 staging, $3 backup. Exit 0: swapped. Exit 3: nothing changed. Exit 4: the new app
// could not be put in place and the old one is back. Exit 5: the old one is left at $3.
constexpr const char* kSwapScript =
    "mv -T -- \"$1\" \"$3\" || exit 3\n"
    "if mv -T -- \"$2\" \"$1\"; then rm -rf -- \"$3\"; exit 0; fi\n"
    "mv -T -- \"$3\" \"$1\" && exit 4\n"
    "exit 5\n";

constexpr const char* kPkexec = "/usr/bin/pkexec";

}  // namespace

std::vector<std::string> privileged_swap_command(const std::filesystem::path& bundle,
                                                 const std::filesystem::path& staging,
                                                 const std::filesystem::path& backup) {
  return {"/bin/sh",        "-c",           kSwapScript, "larkfold-update", bundle.string(),
          staging.string(), backup.string()};
}

Result<int> run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return fail("could not run " + argv[0] + ": " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("could not wait for " + argv[0] + ": " + std::strerror(errno));
  }
  if (!WIFEXITED(status)) return fail(argv[0] + " was stopped by a signal");
  return WEXITSTATUS(status);
}

Result<void> run_privileged_swap(const std::filesystem::path& bundle,
                                 const std::filesystem::path& staging,
                                 const std::filesystem::path& backup) {
  constexpr std::string_view kFailed = "Failed to move the new app into place";
  std::vector<std::string> argv = privileged_swap_command(bundle, staging, backup);
  argv.insert(argv.begin(), kPkexec);
  auto status = run_and_wait(argv);
  if (!status) return fail(std::string(kFailed) + ": " + status.error().text);
  switch (*status) {
    case 0:
      return {};
    case 4:
      return fail(std::string(kFailed) + "; the installed app was put back");
    case 5:
      return fail(std::string(kFailed) + "; the previous app was kept at " + backup.string());
    default:  // refused, cancelled (126, 127) or nothing moved
      return fail(std::string(kFailed));
  }
}

}  // namespace lrk::update_installer
