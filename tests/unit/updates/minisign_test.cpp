// Signatures made by the real minisign tool, checked by larkfold's verifier.
#include "core/updates/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "core/updates/signed_package.h"

namespace lrk::updates::minisign {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the random package bytes and the signature files come back byte for
// byte, with no newline translation.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Encodes with the padded original alphabet; verify_base64 and start_package_check take key text
// in this form.
std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A view over the string's own storage, so it is valid only while that string lives unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
  // getline drops each newline and the loop adds one back, so the result always ends in a newline;
  // an index past the last line leaves every line as it was.
  std::istringstream in(file);
  std::string out, current;
  for (std::size_t i = 0; std::getline(in, current); ++i)
    out += (i == index ? line : current) + "\n";
  return out;
}

// Returns the line without its newline, or an empty string when the file has fewer than index + 1
// lines.
std::string line_of(const std::string& file, std::size_t index) {
  std::istringstream in(file);
  std::string current;
  for (std::size_t i = 0; std::getline(in, current); ++i)
    if (i == index) return current;
  return {};
}

// The signatures are made once per suite by the external minisign binary at LRK_MINISIGN, with
// keys from LRK_TEST_KEYS_DIR, and every test below shares them through static members.
class MinisignTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps parallel test processes from sharing one directory.
    dir_ = fs::temp_directory_path() / ("lrk-minisign-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // A fixed seed makes the 300 KiB package the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    package_.resize(300 * 1024);
    for (auto& c : package_) c = static_cast<char>(rng());
    std::ofstream(dir_ / "pkg.tar.gz", std::ios::binary) << package_;
    const std::string keys = LRK_TEST_KEYS_DIR;
    const std::string pkg = (dir_ / "pkg.tar.gz").string();
    // Builds a shell command: -S signs, -s names the secret key, -m the file, -x the output and -t
    // the trusted comment, while extra carries -l for the legacy form. The single quotes keep a
    // comment with spaces or a tab as one argument, and stdin from /dev/null keeps the tool from
    // waiting on the terminal.
    auto sign = [&](const std::string& key, const std::string& extra, const fs::path& out,
                    const std::string& comment = "larkfold test package") {
      std::string cmd = std::string(LRK_MINISIGN) + " -S -s " + keys + "/" + key + " -m " + pkg +
                        " -x " + out.string() + " -t '" + comment + "' " + extra +
                        " </dev/null >/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    // Three plain signatures: prehashed, legacy, and one from the second key.
    sign("test.key", "", dir_ / "hashed.minisig");
    sign("test.key", "-l", dir_ / "legacy.minisig");
    sign("other.key", "", dir_ / "other.minisig");
    // The versioned signatures give start_package_check a version field, here next to a
    // tab-separated file field.
    sign("test.key", "", dir_ / "versioned.minisig", "file:pkg.tar.gz\tversion:0.4.0");
    sign("test.key", "-l", dir_ / "versioned-legacy.minisig", "version:0.4.0");
    sign("other.key", "", dir_ / "versioned-other.minisig", "version:0.4.0");
    pubkey_ = read_file(keys + "/test.pub");
    other_pubkey_ = read_file(keys + "/other.pub");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::string sig(const char* name) { return read_file(dir_ / name); }

  // Both the key file and the signature file are Base64-encoded as whole texts, since
  // verify_base64 decodes them before parsing.
  static Result<void> check(const std::string& key_file, const std::string& sig_file,
                            const std::string& data) {
    return verify_base64(to_base64(key_file), to_base64(sig_file), bytes_of(data));
  }

  // Inline statics let SetUpTestSuite fill them once and every test read them.
  static inline fs::path dir_;
  static inline std::string package_;
  static inline std::string pubkey_;
  static inline std::string other_pubkey_;
};

TEST_F(MinisignTool, HashedSignaturesVerifyLegacyOnesAreRefused) {
  EXPECT_TRUE(check(pubkey_, sig("hashed.minisig"), package_));
  EXPECT_TRUE(check(other_pubkey_, sig("other.minisig"), package_));
  // Parsing accepts the legacy form and reports it; the refusal happens in verification.
  auto parsed = parse_signature(sig("legacy.minisig"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->algorithm, Algorithm::kLegacy);
  EXPECT_EQ(parsed->trusted_comment, "larkfold test package");
  // A valid legacy signature is refused with a line that says why, before any byte is hashed.
  auto legacy = check(pubkey_, sig("legacy.minisig"), package_);
  ASSERT_FALSE(legacy);
  EXPECT_EQ(legacy.error().text,
            "the signature is in minisign's legacy form (made with -l), which is not accepted; "
            "packages are signed in the default, prehashed form");
}

TEST_F(MinisignTool, TamperingFails) {
  std::string flipped_package = package_;
  // Flips the lowest bit of the middle byte, byte 153600 of 307200.
  flipped_package[flipped_package.size() / 2] ^= 0x01;

  // Decodes one Base64 line, flips bit 0x40 of one byte and re-encodes it, so the file still
  // parses and only the signature check can catch the change.
  auto flip_in_line = [](const std::string& file, std::size_t line, std::size_t byte) {
    auto raw = decode_base64(line_of(file, line));
    EXPECT_TRUE(raw);
    std::string bytes = *raw;
    bytes[byte] = static_cast<char>(bytes[byte] ^ 0x40);
    return with_line(file, line, to_base64(bytes));
  };

  {
    const std::string good = sig("hashed.minisig");
    struct Row {
      const char* what;
      std::string key, signature, data;
    } rows[] = {
        {"signed with another key", pubkey_, sig("other.minisig"), package_},
        {"verified with another key", other_pubkey_, good, package_},
        {"flipped byte in the package", pubkey_, good, flipped_package},
        {"flipped byte in the signature", pubkey_, flip_in_line(good, 1, 40), package_},
        {"flipped byte in the key id", pubkey_, flip_in_line(good, 1, 3), package_},
        {"flipped byte in the global signature", pubkey_, flip_in_line(good, 3, 5), package_},
        {"changed trusted comment", pubkey_,
         with_line(good, 2, "trusted comment: larkfold test packagE"), package_},
        {"truncated package", pubkey_, good, package_.substr(0, package_.size() - 1)},
    };
    // Every row must be refused, and the row's text names any row that passed.
    for (const auto& row : rows) {
      EXPECT_FALSE(check(row.key, row.signature, row.data)) << row.what;
    }
  }
}

// A key-id mismatch is reported as such rather than as a generic verification failure.
TEST_F(MinisignTool, SignatureOfAnotherKeyNamesTheKeyMismatch) {
  auto result = check(pubkey_, sig("other.minisig"), package_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text,
            "the signature was made with a different key than the update-signing key");
}

TEST_F(MinisignTool, PackageCheckStartsFromTheSignatureAlone) {
  // Unlike check, this passes the signature as its raw file text; only the key is Base64.
  auto started = start_package_check(to_base64(pubkey_), sig("versioned.minisig"));
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_EQ(to_string(started->version), "0.4.0");
  // The verifier is streaming: bytes are fed with update and the verdict comes from finish.
  started->verifier.update(bytes_of(package_));
  EXPECT_TRUE(started->verifier.finish());

  // Each row is refused with its exact error text. The last row shows that the version is taken
  // only from a trusted comment that verifies, since changing it to 0.5.0 fails the global
  // signature.
  struct Row {
    std::string signature;
    std::string error;
  } rows[] = {
      {sig("hashed.minisig"), "the signature does not name the version it was made for"},
      {sig("versioned-other.minisig"),
       "the signature was made with a different key than the update-signing key"},
      {sig("versioned-legacy.minisig"),
       "the signature is in minisign's legacy form (made with -l), which is not accepted; "
       "packages are signed in the default, prehashed form"},
      {with_line(sig("versioned.minisig"), 2, "trusted comment: version:0.5.0"),
       "the signature's trusted comment does not verify"},
  };
  for (const auto& row : rows) {
    auto refused = start_package_check(to_base64(pubkey_), row.signature);
    ASSERT_FALSE(refused) << row.error;
    EXPECT_EQ(refused.error().text, row.error);
  }
  // "@@@" is not Base64, so the key text is refused with its own message.
  auto bad_key = start_package_check("@@@", sig("versioned.minisig"));
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().text, "invalid public key: not valid Base64");
}

TEST_F(MinisignTool, FilesAreParsedStrictly) {
  const std::string good = sig("hashed.minisig");
  // Each file is one change away from a valid signature: missing lines, wrong line prefixes, a
  // Base64 line with an extra "=", one 4 characters short (3 bytes fewer), an unknown algorithm
  // tag, a trailing line, or a leading space.
  const std::string rows[] = {
      "",
      good.substr(0, good.find('\n') + 1),             // one line only
      with_line(good, 0, "comment: x"),                // not "untrusted comment: "
      with_line(good, 2, "trusted: x"),                // not "trusted comment: "
      with_line(good, 1, line_of(good, 1) + "="),      // bad padding
      with_line(good, 1, line_of(good, 1).substr(4)),  // wrong length
      with_line(good, 1, to_base64("XX" + decode_base64(line_of(good, 1))->substr(2))),  // algo
      good + "extra line\n",
      " " + good,
  };
  for (const auto& file : rows) {
    EXPECT_FALSE(parse_signature(file)) << file;
  }
  EXPECT_TRUE(parse_public_key(pubkey_));
  // A public key file must also have exactly its two lines, and a key line as short as "RWT" is
  // refused.
  EXPECT_FALSE(parse_public_key(pubkey_ + "more\n"));
  EXPECT_FALSE(parse_public_key("untrusted comment: x\nRWT\n"));
  // Invalid Base64 in either argument is refused by verify_base64 as well.
  EXPECT_FALSE(verify_base64("not base64!", to_base64(good), bytes_of(package_)));
  EXPECT_FALSE(verify_base64(to_base64(pubkey_), "@@@", bytes_of(package_)));
}

// The result is an error for a malformed or conflicting field, and a success holding nullopt when
// no field is present.
TEST(TrustedComment, VersionField) {
  struct Row {
    std::string_view comment;
    std::optional<std::string> version;  // nullopt: no field
    bool valid = true;
  } rows[] = {
      {"timestamp:1765000000\tfile:larkfold-0.4.0.tar.gz\tversion:0.4.0", "0.4.0"},
      {"version:1.2.3-rc.1+b7 file:x", "1.2.3-rc.1+b7"},
      {"version:v0.4.0", "0.4.0"},
      {"larkfold test package", std::nullopt},
      {"", std::nullopt},
      {"myversion:0.1.0 version_0.2.0", std::nullopt},
      {"version:0.4.0 version:0.4.0", "0.4.0"},
      {"version:0.4.0 version:0.3.0", std::nullopt, false},
      {"version:", std::nullopt, false},
      {"version:0.4", std::nullopt, false},
      {"version:0.4.0;rm", std::nullopt, false},
  };
  // Fields split on a tab or a space and a leading "v" is dropped, so "version:v0.4.0" gives
  // "0.4.0". "myversion:" and "version_" do not count, and a repeated equal version is accepted.
  // Two different versions, an empty or two-part version, or trailing ";rm" are refused.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.comment);
    auto named = version_in_trusted_comment(row.comment);
    // Validity is asserted first, so *named is read only on a success.
    ASSERT_EQ(static_cast<bool>(named), row.valid);
    if (row.valid) {
      EXPECT_EQ(*named, row.version);
    }
  }
}

TEST(TrustedComment, SignedVersionMustBeTheOfferedOrNewerThanTheInstalled) {
  struct Row {
    std::string_view comment;
    std::string_view version;  // offered, or installed
    std::string_view error;    // empty: accepted
  };
  // signed_version turns a comment without a version field into an error, which stops the chain
  // before the check function runs.
  auto checked = [](const Row& row, auto check) -> Result<void> {
    auto named = signed_version(row.comment);
    if (!named) return std::unexpected(named.error());
    return check(*named, row.version);
  };
  // An empty expected error means success. The text after << is evaluated only on failure, so
  // result.error() is never read from a success.
  auto expect = [](const Result<void>& result, std::string_view error) {
    if (error.empty()) {
      EXPECT_TRUE(result) << result.error().text;
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text, error);
    }
  };
  // check_offered_version wants the signed version equal to the offered one, after a "v" prefix is
  // dropped; two version fields in one comment are refused.
  const Row offered[] = {
      {"timestamp:1765000000\tfile:larkfold-0.4.0.tar.gz\tversion:0.4.0", "0.4.0", ""},
      {"version:v0.4.0", "0.4.0", ""},
      {"timestamp:1765000000\tfile:larkfold-0.4.0.tar.gz", "0.4.0",
       "the signature does not name the version it was made for"},
      {"larkfold 0.4.0", "0.4.0", "the signature does not name the version it was made for"},
      {"version:0.3.5", "0.4.0",
       "the package is signed as version 0.3.5, but the manifest offers 0.4.0"},
      {"version:0.4.0 version:0.3.5", "0.4.0",
       "the signature's trusted comment names two versions"},
  };
  for (const auto& row : offered) {
    SCOPED_TRACE(row.comment);
    expect(checked(row, check_offered_version), row.error);
  }
  // check_newer_version wants a strictly higher precedence: 0.4.0 beats 0.4.0-rc.1, while an equal
  // or lower version is refused.
  const Row installed[] = {
      {"version:0.4.0", "0.3.0", ""},
      {"version:0.4.0", "0.4.0-rc.1", ""},
      {"version:0.4.0", "0.4.0",
       "the package is signed as version 0.4.0, which is not newer than 0.4.0"},
      {"version:0.3.5", "0.4.0",
       "the package is signed as version 0.3.5, which is not newer than 0.4.0"},
      {"larkfold 0.5.0", "0.4.0", "the signature does not name the version it was made for"},
  };
  for (const auto& row : installed) {
    SCOPED_TRACE(row.comment);
    expect(checked(row, check_newer_version), row.error);
  }
}

TEST(SignatureFile, TrustedCommentIsCappedAtMinisignsLimit) {
  // A well-formed file around a trusted comment of the given length: it parses or not by the
  // comment's length alone (the global signature is not checked here).
  auto file_with_comment = [](std::size_t length) {
    // The key line decodes to 74 bytes: the prehashed tag "ED", 8 key-id bytes and 64 signature
    // bytes, followed by a 64-byte global signature. All of these are filler, which
    // parse_signature alone does not check.
    return "untrusted comment: x\n" + to_base64("ED" + std::string(8 + 64, '\x01')) +
           "\ntrusted comment: " + std::string(length, 'c') + "\n" +
           to_base64(std::string(64, '\x02')) + "\n";
  };
  // kMaxTrustedCommentBytes is 8192: a comment of exactly that length parses, and one byte more is
  // refused with a message naming the limit.
  auto at_limit = parse_signature(file_with_comment(kMaxTrustedCommentBytes));
  ASSERT_TRUE(at_limit) << at_limit.error().text;
  EXPECT_EQ(at_limit->trusted_comment.size(), 8192u);
  auto over = parse_signature(file_with_comment(kMaxTrustedCommentBytes + 1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "invalid signature: the trusted comment is longer than 8192 bytes");
}

}  // namespace
}  // namespace lrk::updates::minisign
