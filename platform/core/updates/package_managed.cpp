#include "core/updates/package_managed.h"

namespace lrk::updates {

bool installed_by_package_manager(const std::filesystem::path& bundle, BundleMarker marker) {
  if (marker == BundleMarker::kPresent || !bundle.is_absolute()) return false;
  const std::filesystem::path normal = bundle.lexically_normal();
  auto part = normal.begin();
  if (part == normal.end() || *part != "/") return false;
  if (++part == normal.end() || *part != "usr") return false;
  // /usr itself holds no bundle; /usr/local is the local administrator's.
  return ++part != normal.end() && *part != "local" && !part->empty();
}

}  // namespace lrk::updates
