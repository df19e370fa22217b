#pragma once
// The update check over a list of manifest endpoints, with the transport given as a function.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/updates/target.h"
#include "core/updates/update_record.h"

namespace lrk::updates {

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Sends one GET request; an Error is a failed request (connection, TLS, protocol).
using FetchManifest = std::function<Result<HttpResponse>(const std::string& url)>;

// Tries each endpoint in order (placeholders substituted) and returns the update the first valid
// manifest offers, nullopt for no update (also for a 204 answer), or the check's failure.
[[nodiscard]] Result<std::optional<UpdateRecord>> check_endpoints(
    const std::vector<std::string>& endpoints, const Target& target, const FetchManifest& fetch);

}  // namespace lrk::updates
