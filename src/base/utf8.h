#pragma once
// UTF-8 as outside text brings it: checked, decoded one code point at a
// time or whole, counted, made valid by replacing what is not, and trimmed
// of Unicode white space. Every reader of text in the agent decodes here, so
// that one rule says what is well-formed: overlong forms, surrogates and
// values past U+10FFFF never are.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Utf8CodePoint {
    char32_t value;
    std::size_t length;  // in bytes, 1 to 4
};

// The code point that starts at byte `at`, or none for an ill-formed
// sequence.
[[nodiscard]] std::optional<Utf8CodePoint> decode_utf8_at(std::string_view text, std::size_t at);

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool is_utf8(std::string_view text);

// What stands for bytes that are not UTF-8. Both give valid text; they
// differ in how many U+FFFD a broken sequence becomes: "\xE2\x82" (a
// three-byte sequence cut short) is two by byte and one by subsequence.
enum class Utf8Repair {
    // One U+FFFD for each byte that starts no well-formed sequence.
    EachByte,
    // One U+FFFD for each maximal ill-formed subsequence: the longest start
    // of a well-formed sequence there, else a single byte (the practice the
    // Unicode standard recommends, and browsers follow).
    EachSubsequence,
};

// The bytes with what is not UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes,
                                        Utf8Repair repair = Utf8Repair::EachByte);

// The code points of the text, what is not UTF-8 read as U+FFFD.
[[nodiscard]] std::u32string decode_utf8(std::string_view text, Utf8Repair repair);

// The UTF-8 form of code points; each must be a Unicode scalar value.
[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

// How many code points the text has, and its first `count` of them; each
// byte that starts no well-formed sequence counts as one.
[[nodiscard]] std::size_t utf8_length(std::string_view text);
[[nodiscard]] std::string_view utf8_prefix(std::string_view text, std::size_t count);

// Whether the code point has the Unicode White_Space property: the ASCII
// blanks and line breaks, NEL, the no-break spaces, the ogham space mark,
// the en to hair spaces, the line and paragraph separators, the medium
// mathematical space and the ideographic space.
[[nodiscard]] bool is_white_space(char32_t c);

// The text without White_Space characters at either end. An ill-formed
// sequence ends the trimming on its side.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] std::u32string_view trim_white_space(std::u32string_view code_points);

}  // namespace base
