#include "core/updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/updates/semver.h"

namespace lrk::updates::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

Result<void> init_sodium() {
  static const int rc = sodium_init();
  if (rc < 0) return fail("could not initialise libsodium");
  return {};
}

// Splits file text into lines; one final newline is allowed, "\r\n" endings too.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t expected,
                                              std::string_view what) {
  auto bytes = decode_base64(line);
  if (!bytes) return fail("invalid " + std::string(what) + ": " + bytes.error().text);
  if (bytes->size() != expected) return fail("invalid " + std::string(what) + ": wrong length");
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The order of Ed25519's base point, little-endian.
constexpr std::array<std::uint8_t, 32> kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool below_group_order(std::span<const std::uint8_t, 32> scalar) {
  for (std::size_t i = 32; i-- > 0;) {
    if (scalar[i] != kGroupOrder[i]) return scalar[i] < kGroupOrder[i];
  }
  return false;
}

// Ed25519 verification (RFC 8032, cofactorless) from k = SHA-512(R || A || M), so that the message
// can be hashed as it arrives: accepts when [S]B - [k]A encodes to R. The checks match libsodium's
// own, and R and A must in addition be points of the prime-order subgroup, as every honestly
// made signature and key are.
bool ed25519_check(const std::array<std::uint8_t, 32>& public_key,
                   const std::array<std::uint8_t, 64>& signature,
                   const std::array<std::uint8_t, crypto_hash_sha512_BYTES>& k_hash) {
  const std::span<const std::uint8_t, 32> r(signature.data(), 32);
  const std::span<const std::uint8_t, 32> s(signature.data() + 32, 32);
  if (!below_group_order(s)) return false;
  if (crypto_core_ed25519_is_valid_point(r.data()) != 1 ||
      crypto_core_ed25519_is_valid_point(public_key.data()) != 1)
    return false;
  std::array<std::uint8_t, 32> k{}, s_b{}, k_a{}, expected_r{};
  crypto_core_ed25519_scalar_reduce(k.data(), k_hash.data());
  if (crypto_scalarmult_ed25519_base_noclamp(s_b.data(), s.data()) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(k_a.data(), k.data(), public_key.data()) != 0) return false;
  if (crypto_core_ed25519_sub(expected_r.data(), s_b.data(), k_a.data()) != 0) return false;
  return sodium_memcmp(expected_r.data(), r.data(), r.size()) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (auto ok = init_sodium(); !ok) return std::unexpected(ok.error());
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("not valid Base64");
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return fail("invalid public key: not a minisign public-key file");
  auto bytes = decode_line(lines[1], 2 + 8 + 32, "public key");
  if (!bytes) return std::unexpected(bytes.error());
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return fail("invalid public key: unsupported signature algorithm");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("invalid signature: not a minisign signature file");
  auto bytes = decode_line(lines[1], 2 + 8 + 64, "signature");
  if (!bytes) return std::unexpected(bytes.error());
  auto global = decode_line(lines[3], 64, "global signature");
  if (!global) return std::unexpected(global.error());
  Signature sig;
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
    sig.algorithm = Algorithm::kLegacy;
  } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
    sig.algorithm = Algorithm::kHashed;
  } else {
    return fail("invalid signature: unsupported signature algorithm");
  }
  std::copy_n(bytes->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(bytes->begin() + 10, 64, sig.signature.begin());
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), 64, sig.global_signature.begin());
  return sig;
}

PackageVerifier::PackageVerifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature) {
  if (signature_.algorithm == Algorithm::kHashed) {
    auto& state = state_.emplace<crypto_generichash_state>();
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  } else {
    // Ed25519 hashes R, then the public key, then the message: the first two are known now.
    auto& state = state_.emplace<crypto_hash_sha512_state>();
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, signature_.signature.data(), 32);
    crypto_hash_sha512_update(&state, key_.key.data(), key_.key.size());
  }
}

Result<PackageVerifier> PackageVerifier::start(const PublicKey& key, const Signature& signature) {
  if (auto ok = init_sodium(); !ok) return std::unexpected(ok.error());
  if (sodium_memcmp(key.key_id.data(), signature.key_id.data(), key.key_id.size()) != 0)
    return fail("the signature was made with a different key than the update-signing key");
  return PackageVerifier(key, signature);
}

void PackageVerifier::update(std::span<const std::uint8_t> bytes) {
  if (auto* blake = std::get_if<crypto_generichash_state>(&state_))
    crypto_generichash_update(blake, bytes.data(), bytes.size());
  else
    crypto_hash_sha512_update(&std::get<crypto_hash_sha512_state>(state_), bytes.data(),
                              bytes.size());
}

Result<void> PackageVerifier::finish() {
  bool valid = false;
  if (auto* blake = std::get_if<crypto_generichash_state>(&state_)) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(blake, digest.data(), digest.size());
    valid = crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(),
                                        key_.key.data()) == 0;
  } else {
    std::array<std::uint8_t, crypto_hash_sha512_BYTES> digest{};
    crypto_hash_sha512_final(&std::get<crypto_hash_sha512_state>(state_), digest.data());
    valid = ed25519_check(key_.key, signature_.signature, digest);
  }
  if (!valid) return fail("the package signature does not verify");
  return {};
}

Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig) {
  if (auto ok = init_sodium(); !ok) return std::unexpected(ok.error());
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
    std::string canonical = to_string(*version);
    if (named && *named != canonical)
      return fail("the signature's trusted comment names two versions");
    named = std::move(canonical);
  }
  return named;
}

Result<void> verify(const PublicKey& key, const Signature& sig,
                    std::span<const std::uint8_t> data) {
  auto verifier = PackageVerifier::start(key, sig);
  if (!verifier) return std::unexpected(verifier.error());
  verifier->update(data);
  if (auto ok = verifier->finish(); !ok) return ok;
  return verify_trusted_comment(key, sig);
}

Result<void> verify_base64(std::string_view pubkey_base64, std::string_view signature_base64,
                           std::span<const std::uint8_t> data) {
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
