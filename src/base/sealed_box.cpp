#include "base/sealed_box.h"

#include <sodium.h>

namespace base {

static_assert(crypto_box_SEALBYTES == kSealOverhead);

std::string seal_error_text(SealError error) {
    switch (error) {
        case SealError::InvalidPublicKey:
            return "the organization public key must be 32 bytes";
        case SealError::SealFailed:
            return "sealing the screenshot failed";
    }
    return {};
}

std::string seal_error_debug(SealError error) {
    return error == SealError::InvalidPublicKey ? "InvalidPublicKey" : "SealFailed";
}

std::expected<std::vector<std::uint8_t>, SealError> seal_box(
    std::span<const std::uint8_t> plain, std::span<const std::uint8_t> public_key) {
    if (public_key.size() != crypto_box_PUBLICKEYBYTES) {
        return std::unexpected(SealError::InvalidPublicKey);
    }
    std::vector<std::uint8_t> sealed(plain.size() + crypto_box_SEALBYTES);
    if (crypto_box_seal(sealed.data(), plain.data(), plain.size(), public_key.data()) != 0) {
        return std::unexpected(SealError::SealFailed);
    }
    return sealed;
}

}  // namespace base
