#pragma once
// The fingerprint of an organization's public key, as members compare it
// with what their organization shows them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

// BLAKE2b with a 16-byte digest (set in the parameter block, so not a cut
// 64-byte digest) of the 32 key bytes, as 32 lower-case hex digits.
[[nodiscard]] std::string key_fingerprint_hex(std::span<const std::uint8_t, 32> public_key);

// Whether two X25519 public keys name the same point: each read as a
// little-endian field element with its top bit ignored, reduced mod
// 2^255 - 19, compared in constant time. The one comparison of organization
// keys, so that a server writing the top bit differently in two answers is
// not taken for a change of key.
[[nodiscard]] bool same_x25519_key(std::span<const std::uint8_t, 32> a,
                                   std::span<const std::uint8_t, 32> b);

// The text cut into pieces of 4 bytes joined by single blanks ("1a2b 3c4d
// ..."), each piece made valid UTF-8.
[[nodiscard]] std::string group_fingerprint(std::string_view text);

}  // namespace base
