// libFuzzer target: whatever an update endpoint answers, the check never crashes, and an update
// it offers is newer than the running version, in canonical form, with the download and the
// signature of the platform it was chosen for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/updates/check.h"
#include "core/updates/manifest.h"
#include "core/updates/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  static const lrk::updates::Target target{.current_version = "0.3.0"};
  static const auto running = lrk::updates::parse_version(target.current_version);
  if (!running) std::abort();

  // The first endpoint fails, the second answers the input: the check goes on to it.
  const std::vector<std::string> endpoints = {"https://a.example/{{target}}",
                                              "https://larkfold.app/{{current_version}}/{{arch}}"};
  int requests = 0;
  auto offered = lrk::updates::check_endpoints(
      endpoints, target, [&](const std::string&) -> lrk::Result<lrk::updates::HttpResponse> {
        if (++requests == 1) return lrk::fail("connection refused");
        return lrk::updates::HttpResponse{.status = 200, .body = body};
      });
  if (requests != 2) std::abort();
  if (!offered || !*offered) return 0;

  const lrk::updates::UpdateRecord& update = **offered;
  const auto version = lrk::updates::parse_version(update.version);
  if (!version || lrk::updates::to_string(*version) != update.version) std::abort();
  if (lrk::updates::compare(*version, *running) != std::strong_ordering::greater) std::abort();
  if (update.current_version != target.current_version) std::abort();
  const auto keys = lrk::updates::platform_keys(target);
  if (!update.platform_key.empty() && update.platform_key != keys[0] &&
      update.platform_key != keys[1])
    std::abort();
  return 0;
}
