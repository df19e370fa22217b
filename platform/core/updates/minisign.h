#pragma once
// minisign public keys and signatures (Ed25519; hashed "ED" and legacy "Ed" signatures).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "core/error.h"
#include "core/updates/semver.h"

namespace lrk::updates::minisign {

// The longest trusted comment accepted, in bytes (minisign's own limit for the comment line).
inline constexpr std::size_t kMaxTrustedCommentBytes = 8192;

// The bytes of a public-key file's key line, in the order minisign writes them.
struct PublicKeyLine {
  std::array<std::uint8_t, 2> algorithm;  // "Ed"
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

// The bytes of a signature file's signature line, in the order minisign writes them.
struct SignatureLine {
  std::array<std::uint8_t, 2> algorithm;  // "Ed" or "ED"
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> signature;
};

// A signature file's global signature line: over the signature followed by the trusted comment.
using GlobalSignatureLine = std::array<std::uint8_t, 64>;

struct PublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

enum class Algorithm { kLegacy, kHashed };  // "Ed": over the bytes; "ED": over their BLAKE2b-512

struct Signature {
  Algorithm algorithm;
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> signature;
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature;
};

// Decodes standard Base64 (with padding, no whitespace) to bytes.
[[nodiscard]] Result<std::string> decode_base64(std::string_view text);

// Parses a public-key file: "untrusted comment: ..." then the Base64 key line.
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view file_text);

// Parses a signature file: untrusted comment, signature line, "trusted comment: ...", global
// signature line. A trusted comment longer than kMaxTrustedCommentBytes is refused.
[[nodiscard]] Result<Signature> parse_signature(std::string_view file_text);

// Checks key ids, the signature over `data`, and the global signature over the signature bytes
// followed by the trusted comment.
[[nodiscard]] Result<void> verify(const PublicKey& key, const Signature& signature,
                                  std::span<const std::uint8_t> data);

// Checks the signature over a package that arrives in pieces, as a download does: the package is
// never held whole. Only prehashed ("ED") signatures, over the BLAKE2b-512 hash of the bytes, are
// accepted: a legacy one would need the whole package in memory.
class PackageVerifier {
 public:
  // Fails when the signature was not made with `key` (key identifiers differ) or is a legacy one.
  [[nodiscard]] static Result<PackageVerifier> start(const PublicKey& key,
                                                     const Signature& signature);
  void update(std::span<const std::uint8_t> bytes);
  // The package signature over every byte given to update(). Call once.
  [[nodiscard]] Result<void> finish();

 private:
  PackageVerifier(const PublicKey& key, const Signature& signature);
  PublicKey key_;
  Signature signature_;
  crypto_generichash_state state_{};  // BLAKE2b-512 of the package
};

// The global signature over the signature bytes followed by the trusted comment: it makes the
// trusted comment the signer's own words. Needs only the signature, not the package.
[[nodiscard]] Result<void> verify_trusted_comment(const PublicKey& key, const Signature& signature);

// The version a trusted comment names: its tokens (split on tabs and spaces) of the form
// "version:<semantic version>". nullopt when there is none; an error when one does not parse or
// two disagree.
[[nodiscard]] Result<std::optional<std::string>> version_in_trusted_comment(
    std::string_view trusted_comment);

// The version a package's signature names as the one it was released as ("version:" in its
// trusted comment); a signature that names none is refused.
[[nodiscard]] Result<Version> signed_version(std::string_view trusted_comment);

// Base64 key file text + Base64 signature file text, as the update settings and manifests carry
// them, checked against `data`.
[[nodiscard]] Result<void> verify_base64(std::string_view pubkey_base64,
                                         std::string_view signature_base64,
                                         std::span<const std::uint8_t> data);

}  // namespace lrk::updates::minisign
