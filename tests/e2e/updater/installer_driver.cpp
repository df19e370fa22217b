// Drives the update installer from the command line, for the installer's end-to-end tests:
//   installer_driver [OPTION...] check   PUBKEY_BASE64 EXECUTABLE ENDPOINT...
//   installer_driver [OPTION...] install PUBKEY_BASE64 EXECUTABLE ENDPOINT...
// Options: --timeout=SECONDS, --manifest-deadline=SECONDS, --package-deadline=SECONDS,
// --max-manifest-bytes=N, --max-package-bytes=N.
// Prints one line: "no update", "update VERSION URL", "installed N bytes" or "error: TEXT", and
// on standard error "peak-rss-kib N": the process's peak resident memory (VmHWM) at the end.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_state.h"
#include "gtk/update_installer/bundle_updater.h"

namespace {

// Scans /proc/self/status for the VmHWM line, whose number in kibibytes follows the six-character
// "VmHWM:" label; strtol skips the blanks before it. When the file cannot be read or has no such
// line, the result is -1.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Every exit after the usage check comes through here, so each run reports its peak memory;
// standard output is flushed first so that the result line is written out before the report.
int finish(int code) {
  std::fflush(stdout);
  std::fprintf(stderr, "peak-rss-kib %ld\n", peak_rss_kib());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  lrk::ProgramState state;
  lrk::update_installer::UpdateLimits limits;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Reads the digits after the option's name: text with no leading digits gives 0, and a number
    // too large for unsigned long long gives its maximum.
    auto value = [&](std::string_view name) {
      return std::strtoull(argv[i] + name.size(), nullptr, 10);
    };
    // Options are taken wherever they stand among the arguments; everything else keeps its order
    // as a positional argument, so args ends up as mode, key, executable, then endpoints.
    if (arg.starts_with("--timeout="))
      limits.timeout = std::chrono::seconds(value("--timeout="));
    else if (arg.starts_with("--manifest-deadline="))
      limits.manifest_deadline = std::chrono::seconds(value("--manifest-deadline="));
    else if (arg.starts_with("--package-deadline="))
      limits.package_deadline = std::chrono::seconds(value("--package-deadline="));
    else if (arg.starts_with("--max-manifest-bytes="))
      limits.max_manifest_bytes = value("--max-manifest-bytes=");
    else if (arg.starts_with("--max-package-bytes="))
      limits.max_package_bytes = value("--max-package-bytes=");
    else
      args.emplace_back(arg);
  }
  // Four positionals are the fewest a run can use: mode, key, executable and one endpoint.
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: %s [OPTION...] check|install PUBKEY EXECUTABLE ENDPOINT...\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = args[0];
  // The key and endpoints are put into a JSON section and passed through the same settings reader
  // as the application's own settings, so that reader's checks apply here too.
  nlohmann::json section{{"pubkey", args[1]}, {"endpoints", nlohmann::json::array()}};
  for (std::size_t i = 3; i < args.size(); ++i) section["endpoints"].push_back(args[i]);
  auto settings = lrk::updates::read_updater_settings(section);
  if (!settings) {
    std::printf("error: %s\n", settings.error().text.c_str());
    return finish(1);
  }
  auto updater = lrk::update_installer::BundleUpdater::prepare(*settings, "0.3.0", args[2], limits);
  if (!updater) {
    std::printf("error: %s\n", updater.error().text.c_str());
    return finish(1);
  }
  auto update = updater->check();
  if (!update) {
    std::printf("error: %s\n", update.error().text.c_str());
    return finish(1);
  }
  if (!update->has_value()) {
    std::printf("no update\n");
    return finish(0);
  }
  if (mode == "check") {
    std::printf("update %s %s\n", (*update)->version.c_str(), (*update)->download_url.c_str());
    return finish(0);
  }
  // The progress callback adds up each chunk's size and ignores the total it may pass. The finish
  // callback only sets a flag, and the printed line says so when the installer never called it.
  std::uint64_t received = 0;
  bool finished = false;
  auto done = updater->download_and_install(
      **update, [&](std::size_t chunk, std::optional<std::uint64_t>) { received += chunk; },
      [&] { finished = true; });
  if (!done) {
    std::printf("error: %s\n", done.error().text.c_str());
    return finish(1);
  }
  std::printf("installed %llu bytes%s\n", static_cast<unsigned long long>(received),
              finished ? "" : " (no finish report)");
  return finish(0);
}
