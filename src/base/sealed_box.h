#pragma once
// Bytes sealed to the organization's public key in libsodium's sealed-box
// layout (X25519 + XSalsa20-Poly1305): only the holder of the private key can
// open them, and the sender keeps nothing that could.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace base {

enum class SealError { InvalidPublicKey, SealFailed };

[[nodiscard]] std::string seal_error_text(SealError error);
[[nodiscard]] std::string seal_error_debug(SealError error);

// The sealed form is exactly 48 bytes longer than the plain one.
inline constexpr std::size_t kSealOverhead = 48;

[[nodiscard]] std::expected<std::vector<std::uint8_t>, SealError> seal_box(
    std::span<const std::uint8_t> plain, std::span<const std::uint8_t> public_key);

}  // namespace base
