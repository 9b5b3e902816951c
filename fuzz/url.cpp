// The URL parser that every address of the agent goes through: whatever it
// reads is written out (href) as printable ASCII that reads again as the
// same URL, and an origin reads as a URL of that same origin.
#include "url/url.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "check.h"

namespace {

// Every percent-encode set holds the controls and all bytes past 0x7E, and
// each part encodes what would end it early; blanks can stay only in an
// opaque path, where the rules leave them.
bool is_printable_ascii(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) return false;
    }
    return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The host text of a special URL but file, as written (without tabs and
// line breaks, and the controls and blanks at both ends): after the scheme and any slashes, up to
// the path, query or fragment, after the last "@". None for any other text.
std::optional<std::string> written_special_host(std::string_view text) {
    std::string input;
    for (const char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    }
    std::size_t begin = 0;
    while (begin < input.size() && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (input.size() > begin && static_cast<unsigned char>(input.back()) <= 0x20)
        input.pop_back();
    const std::size_t colon = input.find(':', begin);
    if (colon == std::string::npos) return std::nullopt;
    std::string scheme;
    for (std::size_t i = begin; i < colon; ++i) scheme += ascii_lower(input[i]);
    if (scheme != "ftp" && scheme != "http" && scheme != "https" && scheme != "ws" &&
        scheme != "wss") {
        return std::nullopt;
    }
    const std::size_t start = input.find_first_not_of("/\\", colon + 1);
    if (start == std::string::npos) return std::string();
    const std::size_t end = input.find_first_of("/\\?#", start);
    std::string authority = input.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t at_sign = authority.rfind('@');
    if (at_sign != std::string::npos) authority.erase(0, at_sign + 1);
    return authority;
}

// Pending (findings/README.md): a NUL in a domain, written or as "%00",
// cuts the domain short at the IDNA step instead of refusing it:
// "https://bücher.example%00.evil/" reads as host xn--bcher-kva.example.
// No host may hold a NUL, so no such URL parses.
void check_no_nul_host(std::string_view text) {
    const auto host = written_special_host(text);
    if (host)
        FUZZ_REQUIRE(host->find('\0') == std::string::npos &&
                     host->find("%00") == std::string::npos);
}

void check_url(const url::Url& parsed) {
    // A file URL takes no user name or password.
    if (parsed.scheme == "file") FUZZ_REQUIRE(parsed.username.empty() && parsed.password.empty());
    const std::string href = parsed.href();
    FUZZ_REQUIRE(is_printable_ascii(href));
    FUZZ_REQUIRE(!parsed.scheme.empty());
    for (const char c : parsed.scheme) FUZZ_REQUIRE(ascii_lower(c) == c);
    if (parsed.is_special()) {
        FUZZ_REQUIRE(parsed.host.has_value());
        if (parsed.scheme != "file") FUZZ_REQUIRE(!parsed.host->empty());
        FUZZ_REQUIRE(parsed.path.starts_with('/'));
        FUZZ_REQUIRE(parsed.host->find('%') == std::string::npos);
    }

    const auto again = url::parse(href);
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(*again == parsed);
    FUZZ_REQUIRE(again->href() == href);

    const auto origin = parsed.origin();
    FUZZ_REQUIRE(origin.has_value() == (parsed.is_special() && parsed.scheme != "file"));
    if (origin) {
        if (parsed.username.empty() && parsed.password.empty()) {
            FUZZ_REQUIRE(href.starts_with(*origin));
        }
        const auto from_origin = url::parse(*origin);
        FUZZ_REQUIRE(from_origin.has_value());
        FUZZ_REQUIRE(from_origin->origin() == origin);
        FUZZ_REQUIRE(from_origin->path == "/" && !from_origin->query && !from_origin->fragment);
    }

    // The query readers of invitation links: always valid UTF-8.
    for (const std::string_view name : {"server", "token", ""}) {
        if (const auto value = url::query_value(parsed, name)) {
            FUZZ_REQUIRE(fuzz::is_utf8(*value));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);

    const auto parsed = url::parse(text);
    if (!fuzz::is_utf8(text)) {
        FUZZ_REQUIRE(!parsed && parsed.error() == url::UrlError::NotUtf8);
    } else if (parsed) {
        check_url(*parsed);
        check_no_nul_host(text);
    } else {
        FUZZ_REQUIRE(parsed.error() == url::UrlError::Invalid);
    }

    // The trimming in front of address and link parsing: a piece of the
    // text, and nothing left to trim in it.
    const auto trimmed = base::trim_white_space(text);
    FUZZ_REQUIRE(trimmed.data() >= text.data() &&
                 trimmed.data() + trimmed.size() <= text.data() + text.size());
    FUZZ_REQUIRE(base::trim_white_space(trimmed) == trimmed);

    // Decoding never grows a text, and leaves a text without "%" alone.
    const auto decoded = url::percent_decode(text);
    FUZZ_REQUIRE(decoded.size() <= text.size());
    if (text.find('%') == std::string_view::npos) FUZZ_REQUIRE(decoded == text);
    return 0;
}
