// UTF-8 checks shared by every reader of outside text.
#include "base/utf8.h"

namespace base {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// A sequence as read at one place: a code point and its length, or, when
// ill-formed, the length of its maximal ill-formed subsequence.
struct Sequence {
    char32_t value;
    std::size_t length;
    bool well_formed;
};

Sequence read_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t value = 0;
    // The first continuation byte has a narrower range after some lead
    // bytes: that is what rules out overlong forms, surrogates and values
    // past U+10FFFF, and it ends the subsequence as soon as it is broken.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return {0, i, false};
        const unsigned char next = byte(at + i);
        if (next < low || next > high) return {0, i, false};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, true};
}

// How far reading moves on past the sequence: a well-formed one whole, an
// ill-formed one as the repair takes it.
std::size_t step(const Sequence& sequence, Utf8Repair repair) {
    if (sequence.well_formed || repair == Utf8Repair::EachSubsequence) return sequence.length;
    return 1;
}

// Calls `each` with every sequence of the text and the byte it starts at,
// moving on past an ill-formed one as the repair takes it.
template <class Each>
void for_each_sequence(std::string_view text, Utf8Repair repair, const Each& each) {
    for (std::size_t at = 0; at < text.size();) {
        const Sequence sequence = read_sequence(text, at);
        each(sequence, at);
        at += step(sequence, repair);
    }
}

// The length of the White_Space code point that ends at `end`, or 0.
std::size_t white_space_ending_at(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const std::size_t start = end - length;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        const auto point = decode_utf8_at(text, start);
        if (point && point->length == length && is_white_space(point->value)) return length;
        return 0;
    }
    return 0;
}

}  // namespace

std::optional<Utf8CodePoint> decode_utf8_at(std::string_view text, std::size_t at) {
    const Sequence sequence = read_sequence(text, at);
    if (!sequence.well_formed) return std::nullopt;
    return Utf8CodePoint{sequence.value, sequence.length};
}

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Sequence sequence = read_sequence(text, at);
        if (!sequence.well_formed) return false;
        at += sequence.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes, Utf8Repair repair) {
    std::string out;
    out.reserve(bytes.size());
    for_each_sequence(bytes, repair, [&](const Sequence& sequence, std::size_t at) {
        if (sequence.well_formed) {
            out.append(bytes.substr(at, sequence.length));
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
    });
    return out;
}

std::u32string decode_utf8(std::string_view text, Utf8Repair repair) {
    std::u32string out;
    out.reserve(text.size());
    for_each_sequence(text, repair, [&](const Sequence& sequence, std::size_t) {
        out.push_back(sequence.well_formed ? sequence.value : kReplacement);
    });
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string text;
    text.reserve(code_points.size());
    for (const char32_t c : code_points) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for_each_sequence(text, Utf8Repair::EachByte, [&](const Sequence&, std::size_t) { ++count; });
    return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        end += step(read_sequence(text, end), Utf8Repair::EachByte);
    }
    return text.substr(0, end);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto point = decode_utf8_at(text, begin);
        if (!point || !is_white_space(point->value)) break;
        begin += point->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = white_space_ending_at(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

std::u32string_view trim_white_space(std::u32string_view code_points) {
    while (!code_points.empty() && is_white_space(code_points.front())) {
        code_points.remove_prefix(1);
    }
    while (!code_points.empty() && is_white_space(code_points.back())) {
        code_points.remove_suffix(1);
    }
    return code_points;
}

}  // namespace base
