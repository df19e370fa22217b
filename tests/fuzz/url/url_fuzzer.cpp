// libFuzzer target: parsing never crashes, and a URL's serialisation parses back to the same URL:
// parse(serialize(parse(x))) == parse(x). The same input also goes through parsing against a
// base, form-urlencoded decoding and the access policy's patterns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/url/form_urlencoded.h"
#include "core/url/url.h"
#include "core/url/url_pattern.h"

namespace {

void check_round_trip(const lrk::url::Url& url) {
  auto again = lrk::url::Url::parse(url.href());
  if (!again || !(*again == url) || again->href() != url.href()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = lrk::url::Url::parse("https://larkfold.app/a/b?q#f");
  static const auto origin = lrk::url::UrlPattern::parse("https://larkfold.app/*");
  static const auto subdomains = lrk::url::UrlPattern::parse("https://*.larkfold.app/:x*");
  if (!base || !origin || !subdomains) std::abort();

  if (auto url = lrk::url::Url::parse(input)) {
    check_round_trip(*url);
    (void)url->origin();
    (void)origin->test(*url);
    (void)subdomains->exec(*url);
  }
  if (auto url = lrk::url::Url::parse(input, &*base)) check_round_trip(*url);
  (void)lrk::url::parse_form_urlencoded(input);
  (void)lrk::url::UrlPattern::parse(input);
  return 0;
}
