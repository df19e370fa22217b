/*
 * Checks installed_by_package_manager against a table of bundle paths and marker states. A bundle
 * counts as managed only when its marker is absent and its path, after "." and ".." are resolved,
 * lies strictly below /usr but outside /usr/local. /usr itself, look-alike prefixes such as /usrx,
 * relative paths and the empty path are never managed.
 */
#include "core/updates/package_managed.h"

#include <gtest/gtest.h>

namespace lrk::updates {
namespace {

TEST(PackageManaged, OnlyUnmarkedBundlesBelowUsrButNotUsrLocal) {
  const struct {
    const char* bundle;
    BundleMarker marker;
    bool managed;
  } cases[] = {
      {"/usr/lib/larkfold", BundleMarker::kAbsent, true},
      {"/usr/lib/x86_64-linux-gnu/larkfold", BundleMarker::kAbsent, true},
      {"/usr/./lib/../lib/larkfold/", BundleMarker::kAbsent, true},
      // larkfold's own installs carry the marker and update themselves.
      {"/usr/lib/larkfold", BundleMarker::kPresent, false},
      {"/usr/local/lib/larkfold", BundleMarker::kAbsent, false},
      {"/usr/lib/../local/lib/larkfold", BundleMarker::kAbsent, false},
      {"/usr", BundleMarker::kAbsent, false},
      {"/opt/larkfold", BundleMarker::kAbsent, false},
      {"/home/me/.local/lib/larkfold", BundleMarker::kAbsent, false},
      {"/home/me/src/larkfold/build/bin", BundleMarker::kAbsent, false},
      {"/usrx/lib/larkfold", BundleMarker::kAbsent, false},
      {"usr/lib/larkfold", BundleMarker::kAbsent, false},
      {"", BundleMarker::kAbsent, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installed_by_package_manager(c.bundle, c.marker), c.managed) << c.bundle;
  }
}

}  // namespace
}  // namespace lrk::updates
