#include "core/browser/download_name.h"

#include <cstddef>

namespace lrk::browser {

namespace {

constexpr std::size_t kMaxNameBytes = 200;

bool is_dropped(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '/' || c == '\\';
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ';
}

// The length of the longest prefix of `text` of at most `limit` bytes that ends at a UTF-8
// character boundary.
std::size_t utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// What safe_file_name() keeps of `suggested`, before anything stands in for an empty name.
std::string cleaned_name(std::string_view suggested) {
  // Only the last component: "a/b/../c.txt" names c.txt, whichever separator it uses.
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name;
  for (const char c : suggested) {
    if (!is_dropped(static_cast<unsigned char>(c))) name.push_back(c);
  }
  // No hidden files, no names that end in a dot or a space.
  std::size_t first = 0;
  while (first < name.size() && is_trimmed(name[first])) ++first;
  std::size_t last = name.size();
  while (last > first && is_trimmed(name[last - 1])) --last;
  name = name.substr(first, last - first);
  if (name.size() > kMaxNameBytes) {
    const auto dot = name.rfind('.');
    const std::string ext =
        (dot != std::string::npos && name.size() - dot <= 16) ? name.substr(dot) : std::string();
    const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
    name = std::string(stem.substr(0, utf8_prefix(stem, kMaxNameBytes - ext.size()))) + ext;
  }
  return name;
}

bool is_usable(const std::string& name) {
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  std::string name = cleaned_name(suggested);
  return is_usable(name) ? name : "download";
}

std::string titled_file_name(std::string_view title, std::string_view extension,
                             std::string_view fallback) {
  std::string text(title);
  for (char& c : text) {
    if (c == '/' || c == '\\') c = '_';
  }
  std::string stem = cleaned_name(text);
  if (!is_usable(stem)) stem = cleaned_name(fallback);
  // Once more with the extension: the length limit shortens the title and keeps the extension.
  return safe_file_name(stem + std::string(extension));
}

std::string unused_file_name(const std::string& name,
                             const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  for (unsigned n = 1;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace lrk::browser
