#pragma once
// The message a second launch sends to the running agent: its argument list
// and working folder.
//
// Frame: a 32-bit length of the body, then the body: a 32-bit count of
// arguments, each argument as a 32-bit length and its bytes, and last the
// working folder the same way. Integers are big-endian; texts are UTF-8
// without NUL characters. The whole frame, its length field included, is at
// most kMaxHandOverFrame bytes, so that a peer cannot make the agent hold an
// unbounded message.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t kMaxHandOverFrame = 64 * 1024;
inline constexpr std::size_t kHandOverLengthSize = 4;

struct HandOverMessage {
    std::vector<std::string> args;  // the program path first
    std::string cwd;
    bool operator==(const HandOverMessage&) const = default;
};

// `text` with every byte that is not part of valid UTF-8 (NUL included)
// replaced by U+FFFD. Arguments and folder names on Linux are bytes; the
// agent works with text.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);

// The whole frame; none when it would exceed kMaxHandOverFrame. The texts
// are expected to be valid UTF-8 already (to_valid_utf8).
[[nodiscard]] std::optional<std::string> encode_hand_over(const HandOverMessage& message);

// The body length that a frame's first kHandOverLengthSize bytes announce.
[[nodiscard]] std::uint32_t announced_body_length(std::string_view length_field);

// Why a body is refused.
struct HandOverDecodeError {
    enum class Kind {
        CountMissing,   // the body is shorter than the argument count
        CountTooLarge,  // the count announces more arguments than the body can hold
        LengthMissing,  // a text's length field is cut off
        PastEnd,        // a text runs past the end of the body
        NotUtf8,        // a text is not valid UTF-8 (a NUL included)
        TrailingBytes,  // bytes follow the working folder
    };
    Kind kind;
    // The text of LengthMissing, PastEnd and NotUtf8: the argument of this
    // index, or the working folder when none.
    std::optional<std::uint32_t> argument{};

    // A short reason for the log, e.g. "argument 0 is not valid UTF-8".
    [[nodiscard]] std::string user_text() const;
};

// Reads a body (the frame after its length field). Fails when the counts and
// lengths do not add up to exactly the body, or a text is not valid UTF-8.
[[nodiscard]] std::expected<HandOverMessage, HandOverDecodeError> decode_hand_over_body(
    std::string_view body);

}  // namespace platform
