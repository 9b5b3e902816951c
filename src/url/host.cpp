// Host parsing of the URL rules: IPv6 literals, IPv4 in all the forms the
// rules accept, domains through IDNA (libidn2), and opaque hosts.
#include "url/host.h"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "url/text.h"
#include "url/url.h"

namespace url {
namespace {

bool is_forbidden_host_byte(unsigned char b) {
    switch (b) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_byte(unsigned char b) {
    return is_forbidden_host_byte(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, octal with a leading "0", or hex
// with "0x". Values are capped far above 2^32 so that no part overflows.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
    }
    return value;
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::size_t n = numbers.size();
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t at = 0;
    const auto c = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    if (c(at) == ':') {
        if (c(at + 1) != ':') return std::nullopt;
        at += 2;
        compress = ++piece;
    }
    while (at < input.size()) {
        if (piece == 8) return std::nullopt;
        if (c(at) == ':') {
            if (compress) return std::nullopt;
            ++at;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && at < input.size() && hex_digit(c(at)) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(hex_digit(c(at)));
            ++at, ++length;
        }
        if (c(at) == '.' && at < input.size()) {
            // An embedded IPv4 address in the last two pieces.
            if (length == 0) return std::nullopt;
            at -= length;
            if (piece > 6) return std::nullopt;
            std::size_t numbers_seen = 0;
            while (at < input.size()) {
                std::optional<std::uint32_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (c(at) == '.' && numbers_seen < 4)
                        ++at;
                    else
                        return std::nullopt;
                }
                if (at >= input.size() || c(at) < '0' || c(at) > '9') return std::nullopt;
                while (at < input.size() && c(at) >= '0' && c(at) <= '9') {
                    const auto number = static_cast<std::uint32_t>(c(at) - '0');
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++at;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (c(at) == ':' && at < input.size()) {
            ++at;
            if (at >= input.size()) return std::nullopt;
        } else if (at < input.size()) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece, --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && address[i + run] == 0) ++run;
        if (run > best) best = run, compress = i;
        i += run == 0 ? 1 : run;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress && *compress == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        std::uint16_t value = address[i];
        do {
            piece.insert(piece.begin(), kHex[value & 0xF]);
            value = static_cast<std::uint16_t>(value >> 4);
        } while (value != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// Domain to ASCII with the URL rules' settings. ASCII domains without
// punycode labels only need lower-casing; everything else goes through
// UTS #46 non-transitional processing.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string lowered;
    lowered.reserve(domain.size());
    bool ascii = true;
    for (const char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        lowered += base::ascii_lower(c);
    }
    bool has_punycode_label = false;
    for (const auto label : split_dots(lowered)) {
        if (label.starts_with("xn--")) has_punycode_label = true;
    }
    if (ascii && !has_punycode_label) return lowered;
    char* out = nullptr;
    const int status = idn2_to_ascii_8z((ascii ? lowered : std::string(domain)).c_str(), &out,
                                        IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    const std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (status != IDN2_OK || out == nullptr || *out == '\0') return std::nullopt;
    return std::string(out);
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        const auto pieces = parse_ipv6_pieces(input.substr(1, input.size() - 2));
        if (!pieces) return std::nullopt;
        return serialize_ipv6(*pieces);
    }
    if (is_opaque) {
        for (const char c : input) {
            if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
        }
        std::string out;
        percent_encode_into(out, input, EncodeSet::C0Control);
        return out;
    }
    const std::string decoded = percent_decode(input);
    // libidn2 reads a C string: a NUL would cut the domain short rather than
    // refuse it.
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    // The decoded bytes are read as UTF-8 with invalid sequences replaced;
    // U+FFFD then fails the IDNA step, so such bytes never reach a host.
    auto ascii = domain_to_ascii(base::to_valid_utf8(decoded));
    if (!ascii) return std::nullopt;
    for (const char c : *ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
    }
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace url
