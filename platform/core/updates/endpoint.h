#pragma once
// Endpoint templates: "{{current_version}}", "{{target}}", "{{arch}}", "{{bundle_type}}".
#include <string>
#include <string_view>

#include "core/updates/target.h"

namespace lrk::updates {

// Replaces each placeholder, first in its percent-encoded form ("%7B%7Btarget%7D%7D"), then in
// its plain form. The version is percent-encoded (the URL
// component set); the other values are used as they are.
[[nodiscard]] std::string substitute_placeholders(std::string_view endpoint, const Target& target);

}  // namespace lrk::updates
