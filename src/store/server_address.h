#pragma once
// The server address an enrollment names, reduced to the https origin the
// agent talks to.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/linked.h"

namespace store {

enum class ServerAddressError {
    // Not a URL, no host, or a user name or password present.
    NotUsable,
    // A usable address whose scheme is not https.
    NotHttps,
};

// The origin of an https address read by the URL rules: "https://" and the
// host as they write it (lower case, international names in punycode), with
// ":port" only for a port other than 443; no path, query or trailing "/".
// The origin reads again as exactly itself. Fails with NotUsable (also for
// blanks or control characters anywhere in the text) or NotHttps; an address
// that is unusable and also not https is NotUsable.
[[nodiscard]] std::expected<std::string, ServerAddressError> parse_server_address(
    std::string_view text);

// The host of any URL as the URL rules write it (no scheme, user, port or
// path); none when the text is not a URL or names no host.
[[nodiscard]] std::optional<std::string> url_host(std::string_view text);

}  // namespace store
