#pragma once
// minisign public keys and signatures (Ed25519; hashed "ED" and legacy "Ed" signatures).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::updates::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

enum class Algorithm { legacy, hashed };  // "Ed": over the bytes; "ED": over their BLAKE2b-512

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
// signature line.
[[nodiscard]] Result<Signature> parse_signature(std::string_view file_text);

// Checks key ids, the signature over `data`, and the global signature over the signature bytes
// followed by the trusted comment.
[[nodiscard]] Result<void> verify(const PublicKey& key, const Signature& signature,
                                  std::span<const std::uint8_t> data);

// Base64 key file text + Base64 signature file text, as the update settings and manifests carry
// them, checked against `data`.
[[nodiscard]] Result<void> verify_base64(std::string_view pubkey_base64,
                                         std::string_view signature_base64,
                                         std::span<const std::uint8_t> data);

}  // namespace lrk::updates::minisign
