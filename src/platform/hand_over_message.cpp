#include "platform/hand_over_message.h"

#include <glib.h>

#include "base/try.h"
#include "handles/glib.h"

namespace platform {
namespace {

using Kind = HandOverDecodeError::Kind;

void put_u32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

std::uint32_t get_u32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// Takes the fields off the front of a body, refusing to read past its end.
class BodyReader {
  public:
    explicit BodyReader(std::string_view body) : rest_(body) {}

    std::optional<std::uint32_t> u32() {
        if (rest_.size() < 4) return std::nullopt;
        const auto value = get_u32(rest_);
        rest_.remove_prefix(4);
        return value;
    }

    // The next text: argument `argument`, or the working folder when none.
    std::expected<std::string, HandOverDecodeError> text(std::optional<std::uint32_t> argument) {
        const auto length = u32();
        if (!length) return std::unexpected(HandOverDecodeError{Kind::LengthMissing, argument});
        if (*length > rest_.size()) {
            return std::unexpected(HandOverDecodeError{Kind::PastEnd, argument});
        }
        std::string value(rest_.substr(0, *length));
        rest_.remove_prefix(*length);
        if (!g_utf8_validate_len(value.data(), value.size(), nullptr)) {
            return std::unexpected(HandOverDecodeError{Kind::NotUtf8, argument});
        }
        return value;
    }

    [[nodiscard]] std::size_t left() const { return rest_.size(); }

  private:
    std::string_view rest_;
};

}  // namespace

std::string HandOverDecodeError::user_text() const {
    std::string what =
        argument ? "argument " + std::to_string(*argument) : std::string("the working folder");
    switch (kind) {
        case Kind::CountMissing:
            return "the argument count is missing";
        case Kind::CountTooLarge:
            return "the argument count exceeds the message";
        case Kind::LengthMissing:
            return "the length of " + what + " is missing";
        case Kind::PastEnd:
            return what + " runs past the end of the message";
        case Kind::NotUtf8:
            return what + " is not valid UTF-8";
        case Kind::TrailingBytes:
            return "the message has bytes after its end";
    }
    return what;
}

std::string to_valid_utf8(std::string_view text) {
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
    // g_utf8_make_valid() also replaces NUL bytes when given the length, so
    // its result ends at its own terminator.
    const handles::GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(valid.get());
}

std::optional<std::string> encode_hand_over(const HandOverMessage& message) {
    std::size_t size = kHandOverLengthSize + 4;
    for (const auto& arg : message.args) size += 4 + arg.size();
    size += 4 + message.cwd.size();
    if (size > kMaxHandOverFrame) return std::nullopt;

    std::string frame;
    frame.reserve(size);
    put_u32(frame, static_cast<std::uint32_t>(size - kHandOverLengthSize));
    put_u32(frame, static_cast<std::uint32_t>(message.args.size()));
    for (const auto& arg : message.args) {
        put_u32(frame, static_cast<std::uint32_t>(arg.size()));
        frame += arg;
    }
    put_u32(frame, static_cast<std::uint32_t>(message.cwd.size()));
    frame += message.cwd;
    return frame;
}

std::uint32_t announced_body_length(std::string_view length_field) { return get_u32(length_field); }

std::expected<HandOverMessage, HandOverDecodeError> decode_hand_over_body(std::string_view body) {
    BodyReader reader(body);
    const auto count = reader.u32();
    if (!count) return std::unexpected(HandOverDecodeError{Kind::CountMissing});
    // Each argument takes at least its length field; a larger count cannot
    // be true, and checking it first keeps a forged count from reserving
    // memory.
    if (*count > reader.left() / 4)
        return std::unexpected(HandOverDecodeError{Kind::CountTooLarge});
    HandOverMessage message;
    message.args.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) message.args.push_back(TRY(reader.text(i)));
    message.cwd = TRY(reader.text(std::nullopt));
    if (reader.left() != 0) return std::unexpected(HandOverDecodeError{Kind::TrailingBytes});
    return message;
}

}  // namespace platform
