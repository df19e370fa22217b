// Drives the update installer from the command line, for the installer's end-to-end tests:
//   installer_driver check   PUBKEY_BASE64 EXECUTABLE ENDPOINT...
//   installer_driver install PUBKEY_BASE64 EXECUTABLE ENDPOINT...
// Prints one line: "no update", "update VERSION URL", "installed" or "error: TEXT".
#include <cstdio>
#include <string>
#include <vector>

#include "gtk/update_installer/update_installer.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s check|install PUBKEY EXECUTABLE ENDPOINT...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  nlohmann::json section{{"pubkey", argv[2]}, {"endpoints", nlohmann::json::array()}};
  for (int i = 4; i < argc; ++i) section["endpoints"].push_back(argv[i]);
  auto settings = lrk::updates::read_updater_settings(section);
  if (!settings) {
    std::printf("error: %s\n", settings.error().text.c_str());
    return 1;
  }
  auto installer = lrk::update_installer::UpdateInstaller::prepare(*settings, "0.3.0", argv[3]);
  if (!installer) {
    std::printf("error: %s\n", installer.error().text.c_str());
    return 1;
  }
  auto update = installer->check();
  if (!update) {
    std::printf("error: %s\n", update.error().text.c_str());
    return 1;
  }
  if (!update->has_value()) {
    std::printf("no update\n");
    return 0;
  }
  if (mode == "check") {
    std::printf("update %s %s\n", (*update)->version.c_str(), (*update)->download_url.c_str());
    return 0;
  }
  std::uint64_t received = 0;
  bool finished = false;
  auto done = installer->download_and_install(
      **update, [&](std::size_t chunk, std::optional<std::uint64_t>) { received += chunk; },
      [&] { finished = true; });
  if (!done) {
    std::printf("error: %s\n", done.error().text.c_str());
    return 1;
  }
  std::printf("installed %llu bytes%s\n", static_cast<unsigned long long>(received),
              finished ? "" : " (no finish report)");
  return 0;
}
