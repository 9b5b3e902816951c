// Text helpers of URL handling: percent-escapes and the form-urlencoded
// query.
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

}  // namespace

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
