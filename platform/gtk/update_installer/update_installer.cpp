#include "gtk/update_installer/update_installer.h"

#include <span>
#include <system_error>

#include "core/updates/check.h"
#include "core/updates/minisign.h"
#include "gtk/update_installer/bundle_swap.h"
#include "gtk/update_installer/package_unpack.h"
#include "gtk/update_installer/privileged_move.h"

namespace lrk::update_installer {

namespace fs = std::filesystem;

Result<fs::path> current_executable() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running executable: " + ec.message());
  return path;
}

Result<UpdateInstaller> UpdateInstaller::prepare(updates::UpdaterSettings settings,
                                                 std::string current_version,
                                                 const fs::path& executable) {
  if (settings.endpoints.empty()) return fail("no update endpoint is configured");
  auto bundle = installed_bundle_of(executable);
  if (!bundle) return std::unexpected(bundle.error());
  updates::Target target{.current_version = std::move(current_version)};
  return UpdateInstaller(std::move(settings), std::move(target), std::move(*bundle));
}

std::string UpdateInstaller::user_agent() const {
  return "larkfold-updater/" + target_.current_version;
}

Result<std::optional<updates::UpdateRecord>> UpdateInstaller::check() const {
  const std::string agent = user_agent();
  auto fetch = [&agent](const std::string& url) -> Result<updates::HttpResponse> {
    auto reply = http_get({.url = url,
                           .headers = {"Accept: application/json"},
                           .user_agent = agent,
                           .schemes = Schemes::https_only});
    if (!reply) return std::unexpected(reply.error());
    return updates::HttpResponse{reply->status, std::move(reply->body)};
  };
  return updates::check_endpoints(settings_.endpoints, target_, fetch);
}

Result<void> UpdateInstaller::download_and_install(const updates::UpdateRecord& update,
                                                   const ChunkCallback& on_chunk,
                                                   const std::function<void()>& on_finished) const {
  // 1. Download into memory.
  auto reply = http_get({.url = update.download_url,
                         .headers = {"Accept: application/octet-stream"},
                         .user_agent = user_agent(),
                         .schemes = Schemes::http_or_https},
                        on_chunk);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status < 200 || reply->status > 299) {
    std::string status = std::to_string(reply->status) + " " +
                         (reply->reason.empty() ? "<unknown status code>" : reply->reason);
    return fail("Download request failed with status: " + status);
  }
  if (on_finished) on_finished();

  // 2. Verify before anything touches the disk.
  const std::span<const std::uint8_t> package(
      reinterpret_cast<const std::uint8_t*>(reply->body.data()), reply->body.size());
  if (auto verified = updates::minisign::verify_base64(settings_.pubkey, update.signature, package);
      !verified)
    return std::unexpected(verified.error());

  // 3. Unpack into staging and swap it in.
  return replace_bundle(
      bundle_, [&package](const fs::path& staging) { return unpack_package(package, staging); },
      run_privileged_swap);
}

}  // namespace lrk::update_installer
