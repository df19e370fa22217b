#pragma once
// The spell-checking languages for the user's locale.
#include <string>
#include <vector>

namespace lrk::browser {

// Language codes ("en_US", "de") from locale names in order of preference, as the C library
// lists them ("en_US.UTF-8", "en_US", "en", "C"): encodings and modifiers dropped, "C" and
// "POSIX" skipped, each code once. "en_US" when nothing is left.
[[nodiscard]] std::vector<std::string> spelling_languages(const std::vector<std::string>& locales);

}  // namespace lrk::browser
