#include "gtk/update_installer/install_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lrk::update_installer {
namespace {

namespace fs = std::filesystem;

// What pkexec runs: the bundle's own helper, each path one argument whatever it holds.
TEST(InstallHelper, CommandTakesHostilePathsAsArguments) {
  const fs::path bundle = "/opt/larkfold";
  const fs::path odd = "/tmp/-n $(touch pwned) 'x\" `id`\nend";
  const auto argv =
      install_helper_command(bundle, odd / "package.tar.gz", odd / "package.tar.gz.minisig");
  EXPECT_EQ(argv, (std::vector<std::string>{(bundle / "larkfold-install-helper").string(),
                                            (odd / "package.tar.gz").string(),
                                            (odd / "package.tar.gz.minisig").string()}));
}

}  // namespace
}  // namespace lrk::update_installer
