#pragma once
// The check of an update package's signature that needs no package bytes, shared by the updater
// (before it downloads) and the install helper (before it copies): the update key, the signature
// made with it, the global signature over its trusted comment, and the version that comment
// names. What each then asks of that version is its own: the offered one, or a newer one.
#include <string_view>

#include "core/error.h"
#include "core/updates/minisign.h"
#include "core/updates/semver.h"

namespace lrk::updates {

struct SignedPackage {
  minisign::PackageVerifier verifier;  // checks the package's bytes against the signature
  Version version;                     // the version the signature names
};

// `pubkey_base64` is the update key as the build carries it (a Base64 public-key file);
// `signature_file` is the text of the package's minisign signature file.
[[nodiscard]] Result<SignedPackage> start_package_check(std::string_view pubkey_base64,
                                                        std::string_view signature_file);

// The package must be signed as the version the manifest offers: an older release offered as a
// newer one, or under another version, is refused.
[[nodiscard]] Result<void> check_offered_version(const Version& signed_version,
                                                 std::string_view offered);

// The package must be signed as a version newer than the installed one.
[[nodiscard]] Result<void> check_newer_version(const Version& signed_version,
                                               std::string_view installed);

}  // namespace lrk::updates
