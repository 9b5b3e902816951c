#pragma once
// Absolute URLs as browsers read them (the WHATWG URL rules), for the forms
// the agent meets: https and the other special schemes, and opaque schemes
// such as the agent's own deep-link scheme. Invitation links, server
// addresses, the owner desk and the updater all parse through here, so that
// one address is always read one way, and what we write out parses again to
// exactly itself.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace url {

enum class UrlError {
    // Not an absolute URL by the URL rules (bad scheme, host, port, ...).
    Invalid,
    // The text is not valid UTF-8; refused before any parsing.
    NotUtf8,
};

// A parsed URL. Every text field is in its written (serialised) form:
// percent-escapes as the URL rules leave them, the host lower-cased and in
// punycode for a special scheme, IPv4 and IPv6 hosts in canonical form.
struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    // None when the URL has no authority ("quenmarlo:x"); may be empty for
    // an opaque scheme ("quenmarlo:///x"), never for a special one.
    std::optional<std::string> host;
    // None when absent or the scheme's default port.
    std::optional<std::uint16_t> port;
    std::string path;  // "/a/b" for special schemes; may be opaque or empty otherwise
    std::optional<std::string> query;     // without the "?"
    std::optional<std::string> fragment;  // without the "#"

    [[nodiscard]] bool is_special() const;
    // The whole URL written out; parsing it again gives an equal Url.
    [[nodiscard]] std::string href() const;
    // "scheme://host[:port]" for http(s) and the other special schemes but
    // file; none for others.
    [[nodiscard]] std::optional<std::string> origin() const;

    friend bool operator==(const Url&, const Url&) = default;
};

// Parses an absolute URL. Leading and trailing C0 controls and blanks are
// dropped, tabs and line breaks inside are removed, as the URL rules say.
[[nodiscard]] std::expected<Url, UrlError> parse(std::string_view text);

// The decoded value of the first application/x-www-form-urlencoded pair in
// the URL's query whose decoded name is `name`: "+" is a blank, percent-
// escapes decoded, invalid UTF-8 replaced by U+FFFD. None without such a pair.
[[nodiscard]] std::optional<std::string> query_value(const Url& url, std::string_view name);

// Percent-decodes bytes ("%41" -> "A"); a "%" not followed by two hex digits
// stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace url
