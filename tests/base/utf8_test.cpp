// The one reading of UTF-8: what is well-formed, what a repair makes of the
// rest, how code points are counted, and what Unicode white space is trimmed.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::Utf8Repair;

constexpr char32_t kFffd = U'\uFFFD';

struct DecodeCase {
    const char* name;
    std::string bytes;
    bool well_formed;
    std::u32string each_byte;
    std::u32string each_subsequence;
};

TEST(Utf8, DecodesWellFormedTextAndRepairsTheRestByByteOrBySubsequence) {
    const std::vector<DecodeCase> cases{
        {"empty", "", true, U"", U""},
        {"ascii", "A~", true, U"A~", U"A~"},
        {"two bytes", "\xC3\xA9", true, U"\u00E9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", true, U"\u20AC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", true, U"\U0001F600", U"\U0001F600"},
        {"last before the surrogates", "\xED\x9F\xBF", true, U"\uD7FF", U"\uD7FF"},
        {"first after the surrogates", "\xEE\x80\x80", true, U"\uE000", U"\uE000"},
        {"last code point", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF", U"\U0010FFFF"},
        {"lone continuation byte", "\x80", false, {kFffd}, {kFffd}},
        {"byte that is never UTF-8", "a\xFFz", false, {U'a', kFffd, U'z'}, {U'a', kFffd, U'z'}},
        {"overlong two bytes", "\xC0\xAF", false, {kFffd, kFffd}, {kFffd, kFffd}},
        {"overlong three bytes",
         "\xE0\x80\xAF",
         false,
         {kFffd, kFffd, kFffd},
         {kFffd, kFffd, kFffd}},
        {"surrogate", "\xED\xA0\x80", false, {kFffd, kFffd, kFffd}, {kFffd, kFffd, kFffd}},
        {"past the last code point",
         "\xF4\x90\x80\x80",
         false,
         {kFffd, kFffd, kFffd, kFffd},
         {kFffd, kFffd, kFffd, kFffd}},
        {"lead byte past the range", "\xF5\x80", false, {kFffd, kFffd}, {kFffd, kFffd}},
        {"three bytes cut short at the end", "\xE2\x82", false, {kFffd, kFffd}, {kFffd}},
        {"three bytes cut short before a letter",
         "\xE2\x82Z",
         false,
         {kFffd, kFffd, U'Z'},
         {kFffd, U'Z'}},
        {"four bytes cut short",
         "\xF0\x9F\x98x",
         false,
         {kFffd, kFffd, kFffd, U'x'},
         {kFffd, U'x'}},
        {"two bytes cut short", "x\xC3", false, {U'x', kFffd}, {U'x', kFffd}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::is_utf8(c.bytes), c.well_formed) << c.name;
        EXPECT_EQ(base::decode_utf8(c.bytes, Utf8Repair::EachByte), c.each_byte) << c.name;
        EXPECT_EQ(base::decode_utf8(c.bytes, Utf8Repair::EachSubsequence), c.each_subsequence)
            << c.name;
        EXPECT_EQ(base::to_valid_utf8(c.bytes), base::encode_utf8(c.each_byte)) << c.name;
        EXPECT_EQ(base::to_valid_utf8(c.bytes, Utf8Repair::EachSubsequence),
                  base::encode_utf8(c.each_subsequence))
            << c.name;
        // Counting takes each byte of an ill-formed sequence as one.
        EXPECT_EQ(base::utf8_length(c.bytes), c.each_byte.size()) << c.name;
        if (c.well_formed) {
            EXPECT_EQ(base::encode_utf8(c.each_byte), c.bytes) << c.name;
        }
        if (!c.bytes.empty()) {
            const auto first = base::decode_utf8_at(c.bytes, 0);
            ASSERT_EQ(first.has_value(), c.each_byte.front() != kFffd) << c.name;
            if (first) {
                EXPECT_EQ(first->value, c.each_byte.front()) << c.name;
            }
        }
    }
}

TEST(Utf8, APrefixCountsCodePointsNotBytes) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {"h\xC3\xA9llo", 2, "h\xC3\xA9"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},
        {"a\xFF\xFEz", 3, "a\xFF\xFE"},
        {"\xE2\x82Z", 1, "\xE2"},
        {"ab", 5, "ab"},
        {"\xE2\x82\xAC", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base::utf8_prefix(c.text, c.count), c.prefix) << c.text;
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
    const std::u32string white =
        U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
        U"\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
    ASSERT_EQ(white.size(), 25U);
    for (const char32_t c : white) EXPECT_TRUE(base::is_white_space(c)) << std::hex << +c;
    // Neighbours of the white space, and characters that look blank but are
    // not White_Space: the Mongolian vowel separator, the zero-width space,
    // the word joiner and the byte order mark.
    const std::u32string not_white =
        U"\u0008\u000E\u001F!\u0084\u0086\u00A1\u180E\u200B\u2027\u202A\u2060\u3001\uFEFF"
        U"\uFFFD";
    for (const char32_t c : not_white) EXPECT_FALSE(base::is_white_space(c)) << std::hex << +c;
}

TEST(Utf8, TrimsWhiteSpaceAtBothEndsAndStopsAtWhatIsNotUtf8) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases{
        {" \t\r\n x y \xC2\xA0\xE3\x80\x80", "x y"},
        {"\xE2\x80\xA8x\xC2\x85", "x"},
        {"\xC3\xBC", "\xC3\xBC"},
        {"   ", ""},
        {"", ""},
        {"x\xF0\x9F\x98\x80 ", "x\xF0\x9F\x98\x80"},
        {" \xFF x ", "\xFF x"},
        {" x\xE2\x80", "x\xE2\x80"},
        {"\xC2\xA0\xC2", "\xC2"},
        // An ideographic space cut short is not white space.
        {"x\xE3\x80", "x\xE3\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::trim_white_space(c.text), c.trimmed) << c.text;
    EXPECT_EQ(base::trim_white_space(std::u32string_view(U" \u3000x y\u2029\t")), U"x y");
    EXPECT_EQ(base::trim_white_space(std::u32string_view(U"\u00A0")), U"");
}

}  // namespace
