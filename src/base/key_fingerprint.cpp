#include "base/key_fingerprint.h"

#include <sodium.h>

#include <array>

#include "base/utf8.h"

namespace base {

std::string key_fingerprint_hex(std::span<const std::uint8_t, 32> public_key) {
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), public_key.data(), public_key.size(), nullptr,
                       0);
    std::array<char, digest.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), digest.size() * 2);
}

std::string group_fingerprint(std::string_view text) {
    std::string grouped;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        if (at > 0) grouped += ' ';
        grouped += to_valid_utf8(text.substr(at, 4));
    }
    return grouped;
}

}  // namespace base
