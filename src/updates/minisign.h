#pragma once
// Checking a package against its minisign signature with libsodium.
//
// A minisign public key is Base64 of "Ed", an 8-byte key id and the 32-byte
// Ed25519 key; its file is that key line after an untrusted comment line.
// A signature file has four lines:
//   untrusted comment: <anything>
//   Base64 of <"Ed" or "ED"> <key id> <64-byte signature>
//   trusted comment: <text>
//   Base64 of the 64-byte global signature over <signature> <text>
// "Ed" signs the bytes themselves (the legacy form), "ED" their BLAKE2b-512
// hash. The trusted comment is covered by the global signature; ours must
// name the release as a field "version:<version>" (fields are separated by
// blanks or tabs), so that a signature of one release cannot be replayed
// for another.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

enum class SignatureProblem {
    BadKey,           // the configured public key is not a minisign key
    Malformed,        // the signature file is not in the form above
    UnsupportedForm,  // an algorithm other than "Ed" or "ED"
    OtherKey,         // signed with another key (key ids differ)
    Invalid,          // a signature does not verify: the bytes or the comment were changed
    NoVersion,        // the trusted comment names no version
    OtherVersion,     // the trusted comment names another version than announced
};

[[nodiscard]] std::string_view debug_text(SignatureProblem problem);

// The lines of a signature file without their line ends ("\n" or "\r\n"),
// as the reader takes them.
[[nodiscard]] std::vector<std::string_view> minisign_lines(std::string_view text);

// The key from its key line, or from the Base64 of the whole public-key
// file (comment line and key line, as update servers publish it); BadKey
// otherwise.
[[nodiscard]] std::expected<MinisignKey, SignatureProblem> parse_minisign_key(
    std::string_view base64);

// `signature_file` is the text of the signature file, or the Base64 of that
// whole file; anything else is Malformed.
[[nodiscard]] std::expected<void, SignatureProblem> verify_minisign(
    std::span<const std::uint8_t> data, std::string_view signature_file, const MinisignKey& key,
    std::string_view version);

}  // namespace updates
