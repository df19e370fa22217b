#pragma once
// Endpoint templates: "{{current_version}}", "{{target}}", "{{arch}}", "{{bundle_type}}".
#include <string>
#include <string_view>

#include "core/updates/target.h"

namespace lrk::updates {

// Replaces each placeholder, first in its percent-encoded form ("%7B%7Btarget%7D%7D"), then in
// its plain form. The version is percent-encoded; the other values are used as they are.
[[nodiscard]] std::string substitute_placeholders(std::string_view endpoint, const Target& target);

// Percent-encodes every byte except ASCII letters, digits and "-._~".
[[nodiscard]] std::string percent_encode(std::string_view text);

}  // namespace lrk::updates
