#include "store/server_address.h"

#include <algorithm>

#include "base/utf8.h"
#include "url/server_address.h"
#include "url/url.h"

namespace store {

namespace {

// A stored address is written by the agent itself: blanks or control
// characters anywhere in it, or white space of any kind at its ends (which
// the URL rules would drop or cut out silently), mean someone else wrote
// it, and it is not used.
bool has_blank_or_control(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

}  // namespace

std::expected<std::string, ServerAddressError> parse_server_address(std::string_view text) {
    const auto unusable = std::unexpected(ServerAddressError::NotUsable);
    if (has_blank_or_control(text) || base::trim_white_space(text).size() != text.size()) {
        return unusable;
    }
    const auto server = url::parse_server_address(text);
    if (!server) {
        switch (server.error()) {
            case url::AddressProblem::Unusable:
                return unusable;
            case url::AddressProblem::NotHttps:
                return std::unexpected(ServerAddressError::NotHttps);
        }
        return unusable;
    }
    std::string origin = url::origin_text(*server);
    // The origin is what the agent stores and talks to, so it must read
    // again as exactly itself: a host whose escapes decode into another
    // host, or into nothing a host may hold, is refused.
    const auto again = url::parse_server_address(origin);
    if (!again || url::origin_text(*again) != origin) return unusable;
    return origin;
}

std::optional<std::string> url_host(std::string_view text) {
    // A NUL byte would let the host stand for a text cut short there.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const auto parsed = url::parse(text);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    return *parsed->host;
}

}  // namespace store
