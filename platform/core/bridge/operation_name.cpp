#include "core/bridge/operation_name.h"

#include <algorithm>

#include "core/url/encoding.h"

namespace lrk::bridge {

std::string operation_from_path(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  return url::detail::percent_decode(path);
}

bool is_operation_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxOperationName && std::ranges::all_of(name, [](char c) {
    return url::detail::is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '.' ||
           c == ':' || c == '_' || c == '-';
  });
}

}  // namespace lrk::bridge
