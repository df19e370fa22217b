/*
 * Splits a call URL into its decoded operation name and argument text, and checks the form of a
 * name. call_from_url() never refuses anything; an empty or malformed name is left for
 * is_operation_name() in admit().
 */
#include "core/bridge/operation_name.h"

#include <algorithm>

#include "core/url/encoding.h"

namespace lrk::bridge {

CallText call_from_url(std::string_view url) {
  // The fragment is cut first, so a "?" inside it cannot start the query.
  url = url.substr(0, url.find('#'));
  std::string_view query;
  if (const auto mark = url.find('?'); mark != std::string_view::npos) {
    query = url.substr(mark + 1);
    url = url.substr(0, mark);
  }
  // The path starts at the first "/" after the authority ("scheme://host").
  std::string_view path = url;
  if (const auto authority = url.find("://"); authority != std::string_view::npos) {
    const auto slash = url.find('/', authority + 3);
    path = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  if (path.starts_with('/')) path.remove_prefix(1);
  return CallText{.operation = url::detail::percent_decode(path),
                  .arguments = url::detail::percent_decode(query)};
}

bool is_operation_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxOperationName && std::ranges::all_of(name, [](char c) {
    return url::detail::is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '.' ||
           c == ':' || c == '_' || c == '-';
  });
}

}  // namespace lrk::bridge
