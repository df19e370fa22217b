#pragma once
// The external opener's scope test: which URLs a page may open with the default handler.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/policy/access_policy.h"

namespace lrk::policy {

// Whether a page may open `url`. The text must be a URL that the URL parser reads, without
// control characters (which the parser would drop unseen); the "url" glob of at least one allow
// value must match both the text and the URL's serialisation, and no deny value's glob either of
// them. Returns the serialisation, which is what gets opened. Refuses with "Not allowed to open
// url {url}", followed by " with {program}" when the call named a program.
[[nodiscard]] Result<std::string> check_open_url(const std::vector<Scope>& scopes,
                                                 std::string_view url,
                                                 std::optional<std::string_view> program);

}  // namespace lrk::policy
