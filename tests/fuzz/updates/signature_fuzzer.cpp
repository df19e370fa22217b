// libFuzzer target: whatever signature text arrives with an update, reading it never crashes; a
// signature that parses holds a trusted comment within minisign's limit and writes back to a
// file that parses to the same signature; and the check that starts a package's verification
// accepts only what the update key signed.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/updates/minisign.h"
#include "core/updates/signed_package.h"

namespace {

namespace minisign = lrk::updates::minisign;

// tests/fixtures/keys/test.pub, as the build carries an update key.
constexpr std::string_view kTestKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzJDNjQyMTQwM0U4OUNENApSV1RVbk9nREZFTEdN"
    "bkVKNi9WL29Xa3BMY2dvQkJEZWRZV2liTHNXKzZGNGN5L0s2S0ZlMXJLdQo=";

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// The file text of a parsed signature, lines in minisign's order.
std::string file_of(const minisign::Signature& signature) {
  minisign::SignatureLine line{
      .algorithm = {'E', 'D'}, .key_id = signature.key_id, .signature = signature.signature};
  if (signature.algorithm == minisign::Algorithm::kLegacy) line.algorithm = {'E', 'd'};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&line);
  return "untrusted comment: again\n" + base64({bytes, sizeof line}) +
         "\ntrusted comment: " + signature.trusted_comment + "\n" +
         base64(signature.global_signature) + "\n";
}

bool same(const minisign::Signature& a, const minisign::Signature& b) {
  return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto parsed = minisign::parse_signature(text)) {
    if (parsed->trusted_comment.size() > minisign::kMaxTrustedCommentBytes) std::abort();
    if (parsed->trusted_comment.find('\n') != std::string::npos) std::abort();
    auto again = minisign::parse_signature(file_of(*parsed));
    if (!again || !same(*again, *parsed)) std::abort();
  }

  if (auto started = lrk::updates::start_package_check(kTestKey, text)) {
    // Only a signature whose trusted comment the key signed gets here, and it names a version.
    auto parsed = minisign::parse_signature(text);
    if (!parsed || lrk::updates::to_string(started->version).empty()) std::abort();
    started->verifier.update(std::span(data, size));
    (void)started->verifier.finish();
  }

  // The pieces on their own: Base64, public-key files and the version a comment names.
  (void)minisign::decode_base64(text);
  (void)minisign::parse_public_key(text);
  if (auto named = minisign::signed_version(text)) {
    if (!lrk::updates::check_offered_version(*named, lrk::updates::to_string(*named))) std::abort();
  }
  return 0;
}
