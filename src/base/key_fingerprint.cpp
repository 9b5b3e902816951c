#include "base/key_fingerprint.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace base {

namespace {

// x mod 2^255 - 19 for x < 2^255, without a branch on the value: x - p is
// taken when it does not borrow.
std::array<std::uint8_t, 32> reduced_field_element(std::span<const std::uint8_t, 32> key) {
    std::array<std::uint8_t, 32> x{};
    std::copy(key.begin(), key.end(), x.begin());
    x[31] &= 0x7F;
    // p = 2^255 - 19, little-endian: ed ff .. ff 7f
    std::array<std::uint8_t, 32> minus_p{};
    int borrow = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const int p_byte = i == 0 ? 0xED : (i == 31 ? 0x7F : 0xFF);
        const int difference = x[i] - p_byte - borrow;
        minus_p[i] = static_cast<std::uint8_t>(difference & 0xFF);
        borrow = (difference >> 8) & 1;
    }
    // borrow == 0 means x >= p: keep x - p.
    const auto keep_difference = static_cast<std::uint8_t>(-(borrow ^ 1));
    for (std::size_t i = 0; i < 32; ++i) {
        x[i] =
            static_cast<std::uint8_t>((minus_p[i] & keep_difference) | (x[i] & ~keep_difference));
    }
    return x;
}

}  // namespace

std::string key_fingerprint_hex(std::span<const std::uint8_t, 32> public_key) {
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), public_key.data(), public_key.size(), nullptr,
                       0);
    std::array<char, digest.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), digest.size() * 2);
}

bool same_x25519_key(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b) {
    const auto left = reduced_field_element(a);
    const auto right = reduced_field_element(b);
    return sodium_memcmp(left.data(), right.data(), left.size()) == 0;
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
