/*
 * Runs the update check over the endpoints in order and stops at the first answer that parses into
 * a valid manifest. choose_update then decides whether that manifest offers an update.
 */
#include "core/updates/check.h"

#include <exception>

#include "core/updates/endpoint.h"
#include "core/updates/manifest.h"

namespace lrk::updates {

Result<std::optional<UpdateRecord>> check_endpoints(const std::vector<std::string>& endpoints,
                                                    const Target& target,
                                                    const FetchManifest& fetch) {
  // Only the latest transport or manifest error is kept, and a later valid manifest clears it.
  // Non-2xx answers are skipped without recording any error.
  std::optional<Error> remembered;
  std::optional<ReleaseManifest> manifest;
  for (const auto& endpoint : endpoints) {
    auto response = fetch(substitute_placeholders(endpoint, target));
    if (!response) {
      remembered = response.error();
      continue;
    }
    if (response->status < 200 || response->status > 299) continue;
    if (response->status == 204) return std::optional<UpdateRecord>{};

    nlohmann::json body;
    try {
      body = nlohmann::json::parse(response->body);
    } catch (const std::exception& e) {  // also running out of memory
      // Unlike an invalid manifest, a body that is not JSON ends the whole check rather than
      // moving on to the next endpoint.
      return fail(std::string("the updater response is not JSON: ") + e.what());
    }
    auto parsed = parse_release_manifest(body);
    if (!parsed) {
      remembered = parsed.error();
      continue;
    }
    remembered.reset();
    manifest = std::move(*parsed);
    break;
  }
  if (remembered) return std::unexpected(*remembered);
  // Reached when every endpoint answered outside 2xx, or when the list was empty.
  if (!manifest) return fail("Could not fetch a valid release JSON from the remote");
  return choose_update(*manifest, target);
}

}  // namespace lrk::updates
