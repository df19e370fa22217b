#pragma once
#include <string>
#include <vector>

#include "core/url/url.h"

namespace lrk::nav {

// How many CSS pixels at the top of the page lie under the window's title strip.
inline constexpr int kDesktopInset = 28;

// The init script of every top-level document: four globals (app URL, allowlist, inset,
// native sign-in flag), then the link interception script.
[[nodiscard]] std::string build_init_script(const url::Url& app_url,
                                            const std::vector<std::string>& allowlist);

}  // namespace lrk::nav
