#pragma once
// The facts of this build that pick an update: running version, system, processor, package kind.
#include <array>
#include <string>

namespace lrk::updates {

struct Target {
  std::string current_version;  // canonical text, e.g. "0.3.0"
  std::string os = "linux";
  std::string arch = "x86_64";
  std::string bundle_type = "app";
};

// Keys of a manifest's "platforms" object, in the order they are tried: "os-arch-kind", "os-arch".
[[nodiscard]] inline std::array<std::string, 2> platform_keys(const Target& target) {
  const std::string base = target.os + "-" + target.arch;
  return {base + "-" + target.bundle_type, base};
}

}  // namespace lrk::updates
