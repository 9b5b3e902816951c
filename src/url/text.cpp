// Text helpers of URL handling: UTF-8, white space, percent-escapes and the
// form-urlencoded query.
#include "url/text.h"

#include <array>

#include "base/utf8.h"
#include "url/url.h"

namespace url {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_white_space(char32_t c) {
    // The Unicode White_Space property, complete.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The length of the white-space code point that ends at `end`, or 0.
std::size_t white_space_ending_at(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const std::size_t start = end - length;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        const auto point = base::decode_utf8_at(text, start);
        if (point && point->length == length && is_white_space(point->value)) return length;
        return 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto point = base::decode_utf8_at(text, begin);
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

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void percent_encode_into(std::string& out, std::string_view bytes, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (in_encode_set(b, set)) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
}

bool in_encode_set(unsigned char b, EncodeSet set) {
    if (b < 0x20 || b > 0x7E) return true;  // the C0 control set, in every set
    const auto among = [b](std::string_view chars) {
        return chars.find(static_cast<char>(b)) != std::string_view::npos;
    };
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return among(" \"<>`");
        case EncodeSet::Query:
            return among(" \"#<>");
        case EncodeSet::SpecialQuery:
            return among(" \"#<>'");
        case EncodeSet::Path:
            return among(" \"#<>?^`{}");
        case EncodeSet::Userinfo:
            return among(" \"#<>?^`{}/:;=@[\\]|");
    }
    return true;
}

std::optional<std::string> query_value(const Url& url, std::string_view name) {
    if (!url.query) return std::nullopt;
    const std::string_view query = *url.query;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        const auto decode = [](std::string_view part) {
            std::string plus_as_blank(part);
            for (char& c : plus_as_blank) {
                if (c == '+') c = ' ';
            }
            return base::to_valid_utf8(percent_decode(plus_as_blank));
        };
        if (decode(piece.substr(0, equals)) != name) continue;
        return equals == std::string_view::npos ? std::string() : decode(piece.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace url
