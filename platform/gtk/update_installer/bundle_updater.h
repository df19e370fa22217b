#pragma once
// The bundle updater: asks the manifest endpoints for a newer version, then downloads, verifies
// and installs its package in place of the installed bundle, in constant memory.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "core/bundle/bundle_swap.h"
#include "core/error.h"
#include "core/updates/minisign.h"
#include "core/updates/settings.h"
#include "core/updates/target.h"
#include "core/updates/update_record.h"

namespace lrk::update_installer {

// Bounds of one run's network use.
struct UpdateLimits {
  // Longest wait for a connection or for the next bytes of an answer.
  std::chrono::seconds timeout{30};
  // The longest a manifest request may take in all.
  std::chrono::seconds manifest_deadline{30};
  // The longest a package download may take: this, plus its size at the floor speed.
  std::chrono::seconds package_deadline{30};
  std::uint64_t package_floor_bytes_per_second = 64 * 1024;
  std::uint64_t max_manifest_bytes = 1 << 20;
  std::uint64_t max_package_bytes = kDefaultMaxPackageBytes;

  static constexpr std::uint64_t kDefaultMaxPackageBytes = LRK_MAX_PACKAGE_BYTES;
};

// Each received chunk's length and the announced "Content-Length", when valid.
using ChunkCallback =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

class BundleUpdater {
 public:
  // Fails when there is no endpoint or the installed bundle cannot be located from `executable`.
  // Removes what stopped earlier runs left beside the bundle. Every request ends at once when
  // `stop` is triggered.
  [[nodiscard]] static Result<BundleUpdater> prepare(updates::UpdaterSettings settings,
                                                     std::string current_version,
                                                     const std::filesystem::path& executable,
                                                     UpdateLimits limits = {},
                                                     std::stop_token stop = {});

  // Asks the endpoints in order: an update record, nullopt for no update, or the failure.
  [[nodiscard]] Result<std::optional<updates::UpdateRecord>> check() const;

  // Refuses a folder that is not a larkfold bundle; streams the package into a file without a
  // name beside the bundle while hashing it; when the download ends, checks the signature: its
  // key, the package, its trusted comment, and the version that comment names ("version:", which
  // must be the offered version); only then unpacks that same file and swaps the
  // result in for the installed bundle. A bundle in a folder the user may not write to is
  // installed by the bundle's own install helper, run as root through pkexec.
  [[nodiscard]] Result<void> download_and_install(const updates::UpdateRecord& update,
                                                  const ChunkCallback& on_chunk = {},
                                                  const std::function<void()>& on_finished = {},
                                                  const bundle::SwapOptions& swap = {}) const;

  [[nodiscard]] const std::filesystem::path& bundle() const { return bundle_; }
  [[nodiscard]] std::string user_agent() const;

 private:
  BundleUpdater(updates::UpdaterSettings settings, updates::Target target,
                std::filesystem::path bundle, std::filesystem::path executable_folder,
                UpdateLimits limits, std::stop_token stop)
      : settings_(std::move(settings)),
        target_(std::move(target)),
        bundle_(std::move(bundle)),
        executable_folder_(std::move(executable_folder)),
        limits_(limits),
        stop_(std::move(stop)) {}

  // Streams the package to `sink` within the package's limits and deadline.
  [[nodiscard]] Result<void> download(
      const updates::UpdateRecord& update, const ChunkCallback& on_chunk,
      const std::function<Result<void>(std::span<const std::uint8_t>)>& sink) const;
  // Streams the package to `write`, hashing each piece as it arrives, and verifies the whole
  // once it has ended: nothing is done with a package that has not verified.
  [[nodiscard]] Result<void> download_verified(
      const updates::UpdateRecord& update, Result<updates::minisign::PackageVerifier>& verifier,
      const ChunkCallback& on_chunk, const std::function<void()>& on_finished,
      const std::function<Result<void>(std::span<const std::uint8_t>)>& write) const;
  // For a bundle in a folder the user may not write to: downloads and verifies the package into
  // a private folder, then has pkexec run the bundle's install helper on it.
  [[nodiscard]] Result<void> install_as_administrator(
      const updates::UpdateRecord& update, Result<updates::minisign::PackageVerifier> verifier,
      const ChunkCallback& on_chunk, const std::function<void()>& on_finished) const;

  updates::UpdaterSettings settings_;
  updates::Target target_;
  std::filesystem::path bundle_;
  std::filesystem::path executable_folder_;
  UpdateLimits limits_;
  std::stop_token stop_;
};

}  // namespace lrk::update_installer
