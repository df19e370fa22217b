/*
 * Starts a package check from the update key and the signature file, then compares the version the
 * signature names with the offered or the installed one.
 */
#include "core/updates/signed_package.h"

#include <string>
#include <utility>

namespace lrk::updates {

Result<SignedPackage> start_package_check(std::string_view pubkey_base64,
                                          std::string_view signature_file) {
  auto key_text = minisign::decode_base64(pubkey_base64);
  if (!key_text) return fail("invalid public key: " + key_text.error().text);
  auto key = minisign::parse_public_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto signature = minisign::parse_signature(signature_file);
  if (!signature) return std::unexpected(signature.error());
  auto verifier = minisign::PackageVerifier::start(*key, *signature);
  if (!verifier) return std::unexpected(verifier.error());
  // The global signature is checked before the trusted comment's version is read, so the version
  // used always comes from text signed with the key.
  if (auto trusted = minisign::verify_trusted_comment(*key, *signature); !trusted)
    return std::unexpected(trusted.error());
  auto version = minisign::signed_version(signature->trusted_comment);
  if (!version) return std::unexpected(version.error());
  return SignedPackage{.verifier = std::move(*verifier), .version = std::move(*version)};
}

Result<void> check_offered_version(const Version& signed_version, std::string_view offered) {
  std::string named = to_string(signed_version);
  // The canonical text is compared exactly: a package signed as 1.2.0 but offered as "v1.2.0" or
  // "1.2.0+b" is refused.
  if (named != offered)
    return fail("the package is signed as version " + named + ", but the manifest offers " +
                std::string(offered));
  return {};
}

Result<void> check_newer_version(const Version& signed_version, std::string_view installed) {
  auto own = parse_version(installed);
  if (!own) return fail("cannot compare versions: " + own.error().text);
  // Only strictly greater passes. The same version is refused, and so is 1.2.0-rc.1 offered over
  // an installed 1.2.0.
  if (compare(signed_version, *own) != std::strong_ordering::greater)
    return fail("the package is signed as version " + to_string(signed_version) +
                ", which is not newer than " + std::string(installed));
  return {};
}

}  // namespace lrk::updates
