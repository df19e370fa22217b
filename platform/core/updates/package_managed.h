#pragma once
// Whether larkfold was installed by the system's package manager, which then owns its updates.
#include <filesystem>

namespace lrk::updates {

enum class BundleMarker { kPresent, kAbsent };

// A bundle folder belongs to the system's package manager when it lies below /usr but not below
// /usr/local (the distribution's packages own /usr; local installs go to /usr/local, /opt or the
// home folder) and carries no bundle marker, which only larkfold's own installs write.
[[nodiscard]] bool installed_by_package_manager(const std::filesystem::path& bundle,
                                                BundleMarker marker);

}  // namespace lrk::updates
