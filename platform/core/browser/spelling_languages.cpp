/*
 * Turns locale names into unique spell-checking codes in preference order, falling back to en_US.
 */
#include "core/browser/spelling_languages.h"

#include <algorithm>

namespace lrk::browser {

namespace {

bool is_code_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locales) {
  std::vector<std::string> codes;
  for (const auto& locale : locales) {
    // Cutting at the first '.' or '@' turns "en_US.UTF-8" into "en_US"; a name with neither
    // character is kept whole.
    std::string code = locale.substr(0, locale.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX") continue;
    if (!std::ranges::all_of(code, is_code_char)) continue;
    if (std::ranges::find(codes, code) == codes.end()) codes.push_back(std::move(code));
  }
  if (codes.empty()) codes.emplace_back("en_US");
  return codes;
}

}  // namespace lrk::browser
