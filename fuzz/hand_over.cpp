// The message a second launch hands over, as the running agent reads it
// from a peer: a body it accepts is exactly the encoding of what it read,
// and every text it hands on is valid UTF-8 without NUL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "platform/hand_over_message.h"

namespace {

bool is_clean_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && fuzz::is_utf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = fuzz::text_of(data, size);

    const auto message = platform::decode_hand_over_body(body);
    if (message) {
        FUZZ_REQUIRE(is_clean_text(message->cwd));
        for (const auto& arg : message->args) FUZZ_REQUIRE(is_clean_text(arg));
        const auto frame = platform::encode_hand_over(*message);
        FUZZ_REQUIRE(frame.has_value() ==
                     (body.size() + platform::kHandOverLengthSize <= platform::kMaxHandOverFrame));
        if (frame) {
            FUZZ_REQUIRE(frame->substr(platform::kHandOverLengthSize) == body);
            FUZZ_REQUIRE(platform::announced_body_length(*frame) == body.size());
        }
    } else {
        // A refusal names the text it stopped at only for the kinds about a
        // text, and that text is one the count announced.
        using Kind = platform::HandOverDecodeError::Kind;
        const auto& error = message.error();
        const bool about_a_text = error.kind == Kind::LengthMissing ||
                                  error.kind == Kind::PastEnd || error.kind == Kind::NotUtf8;
        FUZZ_REQUIRE(about_a_text || !error.argument);
        if (error.argument) FUZZ_REQUIRE(*error.argument < platform::announced_body_length(body));
        FUZZ_REQUIRE(!error.user_text().empty());
    }

    // The repair that comes before encoding: clean text, unchanged when it
    // was clean already, and done once for all.
    const auto repaired = platform::to_valid_utf8(body);
    FUZZ_REQUIRE(is_clean_text(repaired));
    if (is_clean_text(body)) FUZZ_REQUIRE(repaired == body);
    FUZZ_REQUIRE(platform::to_valid_utf8(repaired) == repaired);
    return 0;
}
