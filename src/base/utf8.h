#pragma once
// UTF-8 as outside text brings it: checked, decoded one code point at a
// time, or made valid by replacing what is not.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Utf8CodePoint {
    char32_t value;
    std::size_t length;  // in bytes, 1 to 4
};

// The code point that starts at byte `at`, or none for an invalid sequence
// (overlong forms, surrogates and values past U+10FFFF included).
[[nodiscard]] std::optional<Utf8CodePoint> decode_utf8_at(std::string_view text, std::size_t at);

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool is_utf8(std::string_view text);

// The bytes with each byte that starts no valid sequence replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);

}  // namespace base
