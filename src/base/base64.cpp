#include "base/base64.h"

#include <sodium.h>

namespace base {

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        const bool in_alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                 (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!in_alphabet) return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    // Non-zero unused bits in the last character decode like zero ones:
    // only the canonical text of the bytes is theirs.
    if (encode_base64(bytes) != text) return std::nullopt;
    return bytes;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

}  // namespace base
