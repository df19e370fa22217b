/*
 * Decides whether an OAuth callback URL answers the authorization request that was sent.
 * of_request picks the proof from the request URL: its state parameter when present, else a
 * code_challenge means a code is expected, else nothing is expected. answered_by then checks the
 * callback: for state, every state pair of its query and fragment must equal the stored one and at
 * least one must appear; for a code, no token-named pair may appear anywhere and the query must
 * carry a non-empty code or error. All parameters are read through decoded_pairs.
 */
#include "core/oauth/callback_state.h"

#include <vector>

#include "core/url/encoding.h"
#include "core/url/url.h"

namespace lrk::oauth {

namespace {

constexpr std::string_view kStateKey = "state";
constexpr std::string_view kCodeKey = "code";
constexpr std::string_view kErrorKey = "error";
constexpr std::string_view kCodeChallengeKey = "code_challenge";
constexpr std::string_view kTokenKey = "token";
constexpr std::string_view kTokenSuffix = "_token";

struct Pair {
  std::string name;
  std::string value;
};

// The pairs of form-encoded `text` ("&"-separated, "+" for a space), decoded to bytes, not to
// text: a comparison is on exactly what was sent.
std::vector<Pair> decoded_pairs(std::string_view text) {
  std::vector<Pair> pairs;
  while (!text.empty()) {
    const auto end = text.find('&');
    const std::string_view piece = text.substr(0, end);
    // A trailing "&" leaves the text empty and ends the loop; "&&" yields a pair with an empty
    // name.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto equals = piece.find('=');
    std::string name(piece.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view()
                                                       : piece.substr(equals + 1));
    for (auto* part : {&name, &value}) {
      for (char& c : *part) {
        // "+" becomes a space before percent decoding, so an encoded plus stays a plus: "a+b%2B"
        // decodes to "a b+".
        if (c == '+') c = ' ';
      }
    }
    pairs.push_back({url::detail::percent_decode(name), url::detail::percent_decode(value)});
  }
  return pairs;
}

// The pairs of the callback's query, then those of its fragment.
std::vector<Pair> query_and_fragment_pairs(const url::Url& callback) {
  auto pairs = decoded_pairs(callback.query().value_or(""));
  auto fragment = decoded_pairs(callback.fragment().value_or(""));
  pairs.insert(pairs.end(), fragment.begin(), fragment.end());
  return pairs;
}

bool names_a_token(std::string_view name) {
  return name == kTokenKey || name.ends_with(kTokenSuffix);
}

bool carries_state(const url::Url& callback, const std::string& state) {
  bool any = false;
  for (const auto& pair : query_and_fragment_pairs(callback)) {
    if (pair.name != kStateKey) continue;
    // One mismatching state anywhere rejects, whatever else matched: with state "x",
    // "?state=x#state=y" fails. No state pair at all also fails.
    if (pair.value != state) return false;
    any = true;
  }
  return any;
}

// A code, or the provider's refusal ("error"): neither grants anything by itself.
bool carries_a_code_or_an_error(const url::Url& callback) {
  for (const auto& pair : query_and_fragment_pairs(callback)) {
    // "token", "access_token" or "id_token" in the query or the fragment rejects the callback.
    if (names_a_token(pair.name)) return false;
  }
  // Only the query is searched for a code or an error; one that appears only in the fragment does
  // not count.
  for (const auto& pair : decoded_pairs(callback.query().value_or(""))) {
    if ((pair.name == kCodeKey || pair.name == kErrorKey) && !pair.value.empty()) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> request_state(std::string_view authorization_url) {
  const auto parsed = url::Url::parse(authorization_url);
  if (!parsed) return std::nullopt;
  for (auto& pair : decoded_pairs(parsed->query().value_or(""))) {
    // The first state pair wins; an empty "state=" gives an empty state, which the callback must
    // then repeat.
    if (pair.name == kStateKey) return std::move(pair.value);
  }
  return std::nullopt;
}

CallbackExpectation CallbackExpectation::of_request(std::string_view authorization_url) {
  if (auto state = request_state(authorization_url)) {
    return {Proof::kState, std::move(*state)};
  }
  if (const auto parsed = url::Url::parse(authorization_url)) {
    for (const auto& pair : decoded_pairs(parsed->query().value_or(""))) {
      if (pair.name == kCodeChallengeKey) return {Proof::kCode, {}};
    }
  }
  return {Proof::kNothing, {}};
}

bool CallbackExpectation::answered_by(std::string_view callback_url) const {
  // With no proof expected, any callback is accepted, even one that does not parse.
  if (proof_ == Proof::kNothing) return true;
  const auto parsed = url::Url::parse(callback_url);
  if (!parsed) return false;
  if (proof_ == Proof::kState) return carries_state(*parsed, state_);
  return carries_a_code_or_an_error(*parsed);
}

}  // namespace lrk::oauth
