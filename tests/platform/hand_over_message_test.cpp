#include "platform/hand_over_message.h"

#include <gtest/gtest.h>

namespace {

using platform::HandOverMessage;

const std::string kReplacement = "\xEF\xBF\xBD";

std::string body_of(const std::string& frame) {
    return frame.substr(platform::kHandOverLengthSize);
}

std::string u32(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
    return out;
}

TEST(HandOverMessage, EncodedMessagesDecodeToTheSameArgumentsAndFolder) {
    const HandOverMessage cases[] = {
        {{}, ""},
        {{"/usr/bin/halyx"}, "/home/u"},
        {{"/usr/bin/halyx", "", " ", "two words", "", "--quit"}, "/"},
        {{"/usr/bin/halyx", "Zürich ✓ 日本 🙂", "quenmarlo://join?code=a%20b&x=1"},
         "/home/ü ser/dir"},
        {{"/usr/bin/halyx", std::string(1000, 'x')}, ""},
    };
    for (const auto& message : cases) {
        const auto frame = platform::encode_hand_over(message);
        ASSERT_TRUE(frame);
        EXPECT_EQ(platform::announced_body_length(*frame), frame->size() - 4);
        const auto decoded = platform::decode_hand_over_body(body_of(*frame));
        ASSERT_TRUE(decoded) << decoded.error().user_text();
        EXPECT_EQ(*decoded, message);
    }
}

TEST(HandOverMessage, TheWholeFrameIsCappedAt64KiB) {
    // Frame: length, count, one argument's length and bytes, the folder's length.
    const std::size_t overhead = 4 + 4 + 4 + 4;
    const HandOverMessage fits{{std::string(platform::kMaxHandOverFrame - overhead, 'a')}, ""};
    const auto frame = platform::encode_hand_over(fits);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), platform::kMaxHandOverFrame);

    const HandOverMessage too_large{{std::string(platform::kMaxHandOverFrame - overhead, 'a')},
                                    "/"};
    EXPECT_FALSE(platform::encode_hand_over(too_large));
}

TEST(HandOverMessage, BodiesThatDoNotAddUpAreRejected) {
    const std::string valid = body_of(*platform::encode_hand_over({{"prog", "arg"}, "/dir"}));
    struct Case {
        const char* name;
        std::string body;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", "the argument count is missing"},
        {"a count beyond the body", u32(0xFFFFFFFF) + valid.substr(4),
         "the argument count exceeds the message"},
        {"one argument more than sent", u32(3) + valid.substr(4), "the working folder"},
        {"the folder cut short", valid.substr(0, valid.size() - 1), "runs past the end"},
        {"the folder's length missing", valid.substr(0, valid.size() - 6),
         "the length of the working folder is missing"},
        {"a byte after the folder", valid + "x", "bytes after its end"},
        {"an argument longer than the body", u32(1) + u32(100) + "abc", "argument 0 runs past"},
        {"an argument that is not UTF-8", u32(1) + u32(2) + "\xC3\x28" + u32(0),
         "argument 0 is not valid UTF-8"},
        {"a NUL in the folder", u32(0) + u32(3) + std::string("a\0b", 3),
         "the working folder is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = platform::decode_hand_over_body(c.body);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().user_text().find(c.reason), std::string::npos)
            << got.error().user_text();
    }
}

TEST(HandOverMessage, TextThatIsNotUtf8GetsReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Zürich ✓", "Zürich ✓"},
        {"", ""},
        {"a\xFF"
         "b",
         "a" + kReplacement + "b"},
        {"cut \xC3", "cut " + kReplacement},
        {std::string("nul\0here", 8), "nul" + kReplacement + "here"},
    };
    for (const auto& c : cases) {
        const auto got = platform::to_valid_utf8(c.in);
        EXPECT_EQ(got, c.out);
        // What comes out always passes the receiver's check.
        const auto frame = platform::encode_hand_over({{got}, ""});
        EXPECT_TRUE(platform::decode_hand_over_body(body_of(*frame)));
    }
}

}  // namespace
