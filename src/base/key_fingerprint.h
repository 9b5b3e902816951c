#pragma once
// The fingerprint of an organisation's public key, as members compare it
// with what their organisation shows them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

// BLAKE2b with a 16-byte digest (set in the parameter block, so not a cut
// 64-byte digest) of the 32 key bytes, as 32 lower-case hex digits.
[[nodiscard]] std::string key_fingerprint_hex(std::span<const std::uint8_t, 32> public_key);

// The text cut into pieces of 4 bytes joined by single blanks ("1a2b 3c4d
// ..."), each piece made valid UTF-8.
[[nodiscard]] std::string group_fingerprint(std::string_view text);

}  // namespace base
