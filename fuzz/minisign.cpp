// Package signatures: verification never succeeds for bytes or a trusted
// comment that were not signed, whatever the signature file holds.
//
// An input is a signature file, then optionally a NUL and the package
// bytes, then optionally another NUL and a second package. It is checked
// against two keys: the one in minisign/fuzz.pub, whose secret key signed
// the seeds with the real minisign program, and one made here with
// libsodium, under the same key id so that those seeds reach its
// verification too. Every signature we make has the trusted comment
// "version:<v> blake2b:<hex of the package's BLAKE2b-512>", so a file that
// verifies for bytes whose hash it does not name was never signed by us.
// Signatures made here over the first package must verify it, and must
// verify the second only when it is the same bytes, in the text of the file
// and in its Base64 alike.
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/base64.h"
#include "check.h"

namespace {

constexpr std::string_view kVersion = "1.4.2";
// minisign/fuzz.pub
constexpr std::string_view kSeedKey = "RWSdgz11tJyEBCXAjV7rqFoXuhRonCyURmi8fU1DtCR67/zNVVfgDCbO";

using Bytes = std::span<const std::uint8_t>;

std::string base64(Bytes bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

std::string hex(Bytes bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.pop_back();
    return out;
}

std::array<std::uint8_t, crypto_generichash_BYTES_MAX> blake2b(Bytes bytes) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    return digest;
}

std::string signed_comment(Bytes package) {
    return "version:" + std::string(kVersion) + " blake2b:" + hex(blake2b(package));
}

struct SigningKey {
    updates::MinisignKey key;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
};

const updates::MinisignKey& seed_key() {
    static const updates::MinisignKey key = [] {
        const auto parsed = updates::parse_minisign_key(kSeedKey);
        FUZZ_REQUIRE(parsed.has_value());
        return *parsed;
    }();
    return key;
}

const SigningKey& own_key() {
    static const SigningKey own = [] {
        FUZZ_REQUIRE(sodium_init() >= 0);
        SigningKey made;
        made.key.key_id = seed_key().key_id;
        crypto_sign_keypair(made.key.public_key.data(), made.secret.data());
        // Its public key text reads back as the same key.
        std::vector<std::uint8_t> text_bytes = {'E', 'd'};
        text_bytes.insert(text_bytes.end(), made.key.key_id.begin(), made.key.key_id.end());
        text_bytes.insert(text_bytes.end(), made.key.public_key.begin(), made.key.public_key.end());
        const auto read = updates::parse_minisign_key(base64(text_bytes));
        FUZZ_REQUIRE(read && read->key_id == made.key.key_id &&
                     read->public_key == made.key.public_key);
        return made;
    }();
    return own;
}

std::array<std::uint8_t, crypto_sign_BYTES> sign(const SigningKey& key, Bytes message) {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                         key.secret.data());
    return signature;
}

// A signature file as minisign writes it.
std::string signature_file(const SigningKey& key, Bytes package, bool prehashed,
                           std::string_view comment) {
    const auto digest = blake2b(package);
    const auto detached = sign(key, prehashed ? Bytes(digest) : package);
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key.key.key_id.begin(), key.key.key_id.end());
    line.insert(line.end(), detached.begin(), detached.end());
    std::vector<std::uint8_t> covered(detached.begin(), detached.end());
    covered.insert(covered.end(), comment.begin(), comment.end());
    return "untrusted comment: signature from the fuzz target\n" + base64(line) +
           "\ntrusted comment: " + std::string(comment) + "\n" + base64(sign(key, covered)) + "\n";
}

Bytes bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text of a file given as itself or as its Base64.
std::string file_text(std::string_view file) {
    if (const auto decoded = base::decode_base64_strict(file)) {
        return std::string(decoded->begin(), decoded->end());
    }
    return std::string(file);
}

// What a successful verification implies: the file holds the comment we
// sign with, for exactly these bytes.
void check_verified(std::string_view file, Bytes package) {
    FUZZ_REQUIRE(file_text(file).find("trusted comment: " + signed_comment(package)) !=
                 std::string::npos);
}

void check_input_against(const updates::MinisignKey& key, std::string_view file, Bytes package) {
    const auto verified = updates::verify_minisign(package, file, key, kVersion);
    if (verified) check_verified(file, package);
}

// One form a package, chosen by its length, so that each input costs a
// few signature operations only; both forms come up all the time.
void check_own_signatures(Bytes package, Bytes other) {
    const auto& key = own_key();
    const bool prehashed = package.size() % 2 == 1;
    const std::string file = signature_file(key, package, prehashed, signed_comment(package));
    FUZZ_REQUIRE(updates::verify_minisign(package, file, key.key, kVersion).has_value());
    const bool same =
        other.size() == package.size() && std::equal(other.begin(), other.end(), package.begin());
    FUZZ_REQUIRE(updates::verify_minisign(other, file, key.key, kVersion).has_value() == same);
    FUZZ_REQUIRE(
        updates::verify_minisign(other, base64(bytes_of(file)), key.key, kVersion).has_value() ==
        same);

    const auto other_version = updates::verify_minisign(package, file, key.key, "1.4.3");
    FUZZ_REQUIRE(!other_version &&
                 other_version.error() == updates::SignatureProblem::OtherVersion);
    // The trusted comment is covered: a changed one is refused.
    std::string changed = file;
    changed.insert(changed.find('\n', changed.find("\ntrusted comment: ") + 1), " x");
    const auto tampered = updates::verify_minisign(package, changed, key.key, kVersion);
    FUZZ_REQUIRE(!tampered && tampered.error() == updates::SignatureProblem::Invalid);
}

void check_key_texts(std::string_view text) {
    for (const std::string_view line : updates::minisign_lines(text)) {
        if (const auto key = updates::parse_minisign_key(line)) {
            std::vector<std::uint8_t> bytes = {'E', 'd'};
            bytes.insert(bytes.end(), key->key_id.begin(), key->key_id.end());
            bytes.insert(bytes.end(), key->public_key.begin(), key->public_key.end());
            const auto again = updates::parse_minisign_key(base64(bytes));
            FUZZ_REQUIRE(again && again->key_id == key->key_id &&
                         again->public_key == key->public_key);
            // Only the key's own Base64 is taken (libsodium 1.0.18 alone
            // would read bytes from 0x80 up as "/"), or the Base64 of a
            // key file whose key line is that.
            const std::string key_file = file_text(line);
            FUZZ_REQUIRE(base64(bytes) == line ||
                         updates::minisign_lines(key_file).at(1) == base64(bytes));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);
    const std::size_t first = text.find('\0');
    const std::string_view file = text.substr(0, first);
    std::string_view package;
    std::string_view other;
    if (first != std::string_view::npos) {
        package = text.substr(first + 1);
        const std::size_t second = package.find('\0');
        if (second != std::string_view::npos) {
            other = package.substr(second + 1);
            package = package.substr(0, second);
        } else {
            other = package;
        }
    }

    check_input_against(seed_key(), file, bytes_of(package));
    // Nothing outside this process ever signed with this key.
    const auto own = updates::verify_minisign(bytes_of(package), file, own_key().key, kVersion);
    FUZZ_REQUIRE(!own);
    check_own_signatures(bytes_of(package), bytes_of(other));
    check_key_texts(file);
    return 0;
}
