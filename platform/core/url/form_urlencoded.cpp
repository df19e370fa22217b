/*
 * Parses an application/x-www-form-urlencoded body into name and value pairs, in input order.
 * parse_form_urlencoded cuts the input into pieces and hands each name and value to
 * decode_component, which uses the encoding module's percent-decoding and UTF-8 helpers.
 */
#include "core/url/form_urlencoded.h"

#include "core/url/encoding.h"

namespace lrk::url {
namespace {

// "+" to space, percent-decode, then UTF-8 decode without BOM sniffing.
std::string decode_component(std::string_view part) {
  // Plus must become a space before percent-decoding, so "%2B" still decodes to a literal "+".
  std::string spaced(part);
  for (char& ch : spaced) {
    if (ch == '+') ch = ' ';
  }
  return detail::encode_utf8(detail::decode_utf8(detail::percent_decode(spaced)));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!input.empty()) {
    const size_t amp = input.find('&');
    const std::string_view piece = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view() : input.substr(amp + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(decode_component(name), decode_component(value));
  }
  return pairs;
}

}  // namespace lrk::url
