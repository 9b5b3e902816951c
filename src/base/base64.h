#pragma once
// Standard Base64 (RFC 4648, "=" padding) read strictly. Debian's libsodium
// 1.0.18 reads every byte from 0x80 up as "/", so a text is checked against
// the alphabet before libsodium sees it, and only the canonical encoding of
// the bytes is accepted.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);
[[nodiscard]] std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace base
