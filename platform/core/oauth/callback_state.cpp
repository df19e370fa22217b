#include "core/oauth/callback_state.h"

#include <vector>

#include "core/url/encoding.h"
#include "core/url/url.h"

namespace lrk::oauth {

namespace {

constexpr std::string_view kStateKey = "state";

// The decoded values of every "state" pair in form-encoded `text` ("&"-separated pairs, "+" for
// a space). Decoded to bytes, not to text: the comparison is on exactly what was sent.
void collect_states(std::string_view text, std::vector<std::string>& out) {
  while (!text.empty()) {
    const auto end = text.find('&');
    const std::string_view piece = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto equals = piece.find('=');
    std::string name(piece.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view()
                                                       : piece.substr(equals + 1));
    for (auto* part : {&name, &value}) {
      for (char& c : *part) {
        if (c == '+') c = ' ';
      }
    }
    if (url::detail::percent_decode(name) == kStateKey) {
      out.push_back(url::detail::percent_decode(value));
    }
  }
}

}  // namespace

std::optional<std::string> request_state(std::string_view authorization_url) {
  const auto parsed = url::Url::parse(authorization_url);
  if (!parsed) return std::nullopt;
  std::vector<std::string> states;
  collect_states(parsed->query().value_or(""), states);
  if (states.empty()) return std::nullopt;
  return states.front();
}

bool callback_answers(std::string_view callback_url, const std::optional<std::string>& state) {
  if (!state) return true;
  const auto parsed = url::Url::parse(callback_url);
  if (!parsed) return false;
  std::vector<std::string> states;
  collect_states(parsed->query().value_or(""), states);
  collect_states(parsed->fragment().value_or(""), states);
  if (states.empty()) return false;
  for (const auto& sent : states) {
    if (sent != *state) return false;
  }
  return true;
}

}  // namespace lrk::oauth
