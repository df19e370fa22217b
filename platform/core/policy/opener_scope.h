#pragma once
// The external opener's scope test: which URLs a page may open with the default handler.
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/policy/access_policy.h"

namespace lrk::policy {

// The URL text must match the "url" glob of at least one allow value of the scopes and of no
// deny value. Refuses with "Not allowed to open url {url}", followed by " with {program}" when
// the call named a program.
[[nodiscard]] Result<void> check_open_url(const std::vector<Scope>& scopes, std::string_view url,
                                          std::optional<std::string_view> program);

}  // namespace lrk::policy
