#include "store/server_address.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace store {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed URL; none when the URL does not have it.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
    const std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(owned.get());
}

// The parsed URL, or none when the text is not one. Any scheme is parsed so
// that a well-formed address of another scheme can be told apart (not https)
// from one that is no address at all.
UrlHandle parse_url(std::string_view text) {
    // libcurl reads a C string, so a text holding a NUL byte would be cut
    // short and read as another address.
    if (text.find('\0') != std::string_view::npos) return nullptr;
    UrlHandle url(curl_url());
    if (!url) return nullptr;
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return nullptr;
    }
    return url;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::expected<std::string, ServerAddressError> parse_server_address(std::string_view text) {
    const auto unusable = std::unexpected(ServerAddressError::NotUsable);
    const UrlHandle url = parse_url(text);
    if (!url) return unusable;

    // The host is kept as written, apart from case: libcurl's punycode
    // conversion depends on the process locale, so an international name is
    // not converted here.
    auto host = url_part(url.get(), CURLUPART_HOST);
    if (!host || host->empty()) return unusable;
    // "https://@host" has an empty user part that names nobody.
    const auto user = url_part(url.get(), CURLUPART_USER);
    const auto password = url_part(url.get(), CURLUPART_PASSWORD);
    if ((user && !user->empty()) || (password && !password->empty())) return unusable;

    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (!scheme) return unusable;
    for (char& c : *scheme) c = ascii_lower(c);
    if (*scheme != "https") return std::unexpected(ServerAddressError::NotHttps);

    for (char& c : *host) c = ascii_lower(c);
    std::string origin = "https://" + *host;
    // With CURLU_NO_DEFAULT_PORT an explicit ":443" reads as no port at all.
    if (const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) {
        origin += ':';
        origin += *port;
    }
    return origin;
}

std::optional<std::string> url_host(std::string_view text) {
    const UrlHandle url = parse_url(text);
    if (!url) return std::nullopt;
    return url_part(url.get(), CURLUPART_HOST);
}

}  // namespace store
