// larkfold-install-helper PACKAGE SIGNATURE
// Run by pkexec, as root, to install an update into a bundle the user may not write to. See
// install_helper.h for what it checks. Prints one "[updater]" line; exits 0 when installed.
#include <cstdio>

#include "core/program_state.h"
#include "gtk/update_installer/install_helper.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: larkfold-install-helper PACKAGE SIGNATURE\n");
    return 2;
  }
  lrk::ProgramState state;
  const lrk::update_installer::HelperIdentity identity{.pubkey_base64 = LRK_HELPER_PUBKEY,
                                                       .version = LRK_HELPER_VERSION};
  // The running image's own path, as the kernel knows it: not an argument, not the environment.
  auto done =
      lrk::update_installer::install_with_helper("/proc/self/exe", argv[1], argv[2], identity);
  if (!done) {
    std::fprintf(stderr, "[updater] the install helper refused: %s\n", done.error().text.c_str());
    return 1;
  }
  return 0;
}
