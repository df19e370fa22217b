/*
 * Reads minisign public-key and signature files and checks a package against them with libsodium.
 * Each file arrives as one Base64 text; the parsers split the decoded text into lines and copy the
 * Base64 lines into fixed layouts. PackageVerifier::start checks the key id and algorithm, update
 * feeds package bytes into a BLAKE2b hash, and finish verifies the Ed25519 signature over the
 * digest. verify then checks the global signature over the trusted comment, and signed_version
 * reads the version that comment names.
 */
#include "core/updates/minisign.h"

#include <sodium.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/updates/semver.h"

namespace lrk::updates::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

Result<void> init_sodium() {
  // The static local runs sodium_init once per process, and every later call reuses that result.
  // sodium_init returns a negative value only on failure.
  static const int rc = sodium_init();
  if (rc < 0) return fail("could not initialise libsodium");
  return {};
}

// These are the algorithm tags in the first two bytes of a decoded line: "Ed" signs the data
// itself, and "ED" signs its BLAKE2b hash.
constexpr std::array<std::uint8_t, 2> kLegacyAlgorithm{'E', 'd'};
constexpr std::array<std::uint8_t, 2> kHashedAlgorithm{'E', 'D'};

// Splits file text into lines; one final newline is allowed, "\r\n" endings too. Stops after
// `most` + 1 lines: a file with more is refused whatever they hold.
std::vector<std::string_view> lines_of(std::string_view text, std::size_t most) {
  std::vector<std::string_view> lines;
  // Empty text gives no lines. "a\nb\n" gives two lines, while "a\nb\n\n" gives three and so fails
  // a two-line check.
  while (!text.empty() && lines.size() <= most) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Decodes one Base64 line into the bytes of `Layout`, which must be exactly its size.
template <typename Layout>
Result<Layout> decode_line(std::string_view line, std::string_view what) {
  // These guarantees mean the memcpy below sets every byte of Layout.
  static_assert(std::is_trivially_copyable_v<Layout> &&
                std::has_unique_object_representations_v<Layout>);  // no padding
  auto bytes = decode_base64(line);
  if (!bytes) return fail("invalid " + std::string(what) + ": " + bytes.error().text);
  if (bytes->size() != sizeof(Layout))
    return fail("invalid " + std::string(what) + ": wrong length");
  Layout layout;
  std::memcpy(&layout, bytes->data(), sizeof(Layout));
  return layout;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (auto ok = init_sodium(); !ok) return std::unexpected(ok.error());
  // Every four Base64 characters decode to at most three bytes, so this buffer bounds the output.
  // It is cut to the real length afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // When given an end pointer, libsodium stops at the first character it cannot use instead of
  // failing, so the end check is what rejects trailing characters. No characters are ignored.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("not valid Base64");
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text, 2);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return fail("invalid public key: not a minisign public-key file");
  auto line = decode_line<PublicKeyLine>(lines[1], "public key");
  if (!line) return std::unexpected(line.error());
  // The key file must carry "Ed", even though a signature may carry either tag.
  if (line->algorithm != kLegacyAlgorithm)
    return fail("invalid public key: unsupported signature algorithm");
  return PublicKey{.key_id = line->key_id, .key = line->key};
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text, 4);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("invalid signature: not a minisign signature file");
  // The comment is kept byte for byte after its prefix, because the global signature covers
  // exactly these bytes.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  if (comment.size() > kMaxTrustedCommentBytes)
    return fail("invalid signature: the trusted comment is longer than " +
                std::to_string(kMaxTrustedCommentBytes) + " bytes");
  auto line = decode_line<SignatureLine>(lines[1], "signature");
  if (!line) return std::unexpected(line.error());
  auto global = decode_line<GlobalSignatureLine>(lines[3], "global signature");
  if (!global) return std::unexpected(global.error());
  Algorithm algorithm{};
  if (line->algorithm == kLegacyAlgorithm) {
    algorithm = Algorithm::kLegacy;
  } else if (line->algorithm == kHashedAlgorithm) {
    algorithm = Algorithm::kHashed;
  } else {
    return fail("invalid signature: unsupported signature algorithm");
  }
  return Signature{.algorithm = algorithm,
                   .key_id = line->key_id,
                   .signature = line->signature,
                   .trusted_comment = std::string(comment),
                   .global_signature = *global};
}

PackageVerifier::PackageVerifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature) {
  // Uses no key and the largest output length, matching the digest size that finish reads.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Result<PackageVerifier> PackageVerifier::start(const PublicKey& key, const Signature& signature) {
  if (auto ok = init_sodium(); !ok) return std::unexpected(ok.error());
  // The key ids are compared in constant time, and a mismatch fails before any package byte is
  // hashed.
  if (sodium_memcmp(key.key_id.data(), signature.key_id.data(), key.key_id.size()) != 0)
    return fail("the signature was made with a different key than the update-signing key");
  if (signature.algorithm != Algorithm::kHashed)
    return fail(
        "the signature is in minisign's legacy form (made with -l), which is not accepted; "
        "packages are signed in the default, prehashed form");
  return PackageVerifier(key, signature);
}

// Can be called any number of times, each chunk continuing the same hash, but only after start has
// succeeded.
void PackageVerifier::update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

Result<void> PackageVerifier::finish() {
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  if (crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(),
                                  key_.key.data()) != 0)
    return fail("the package signature does not verify");
  return {};
}

Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig) {
  if (auto ok = init_sodium(); !ok) return std::unexpected(ok.error());
  // The signed message is the signature bytes followed directly by the trusted comment text, with
  // no separator.
  std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
  global_message.insert(global_message.end(), sig.trusted_comment.begin(),
                        sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0)
    return fail("the signature's trusted comment does not verify");
  return {};
}

Result<std::optional<std::string>> version_in_trusted_comment(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  std::optional<std::string> named;
  // Splits on single spaces and tabs. Repeated separators give empty tokens, which simply do not
  // match the field.
  while (!comment.empty()) {
    const std::size_t end = comment.find_first_of(" \t");
    const std::string_view token = comment.substr(0, end);
    comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
    if (!token.starts_with(kField)) continue;
    std::string_view text = token.substr(kField.size());
    while (text.starts_with('v')) text.remove_prefix(1);
    auto version = parse_version(text);
    if (!version)
      return fail("the signature's trusted comment names an invalid version \"" +
                  std::string(token.substr(kField.size())) + "\"");
    // Versions are compared in canonical form, so "version:1.2.3 version:v1.2.3" agree, while two
    // different versions fail.
    std::string canonical = to_string(*version);
    if (named && *named != canonical)
      return fail("the signature's trusted comment names two versions");
    named = std::move(canonical);
  }
  return named;
}

Result<Version> signed_version(std::string_view trusted_comment) {
  auto named = version_in_trusted_comment(trusted_comment);
  if (!named) return std::unexpected(named.error());
  if (!*named) return fail("the signature does not name the version it was made for");
  return parse_version(**named);
}

Result<void> verify(const PublicKey& key, const Signature& sig,
                    std::span<const std::uint8_t> data) {
  auto verifier = PackageVerifier::start(key, sig);
  if (!verifier) return std::unexpected(verifier.error());
  verifier->update(data);
  // The package hash is checked before the trusted comment, so a bad package is the error reported
  // when both fail.
  if (auto ok = verifier->finish(); !ok) return ok;
  return verify_trusted_comment(key, sig);
}

Result<void> verify_base64(std::string_view pubkey_base64, std::string_view signature_base64,
                           std::span<const std::uint8_t> data) {
  // Each argument is a whole file in Base64. Once decoded, that file's second and fourth lines are
  // Base64 again.
  auto key_text = decode_base64(pubkey_base64);
  if (!key_text) return fail("invalid public key: " + key_text.error().text);
  auto key = parse_public_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto sig_text = decode_base64(signature_base64);
  if (!sig_text) return fail("invalid signature: " + sig_text.error().text);
  auto sig = parse_signature(*sig_text);
  if (!sig) return std::unexpected(sig.error());
  return verify(*key, *sig, data);
}

}  // namespace lrk::updates::minisign
