#pragma once
// A server address as the member or an invitation gives it, reduced to the
// https origin the agent talks to.
#include <expected>
#include <string_view>

#include "url/url.h"

namespace url {

enum class AddressProblem {
    // Not a URL, no host, or a user name or password present.
    Unusable,
    // A usable address whose scheme is not https.
    NotHttps,
};

// White space trimmed, parsed, checked (no credentials, a host, scheme
// https), reduced to its origin and parsed again: the answer's href() is the
// origin followed by "/", and parsing that gives the same Url again.
[[nodiscard]] std::expected<Url, AddressProblem> parse_server_address(std::string_view text);

// The origin of an https Url without the final "/": "https://host[:port]".
[[nodiscard]] std::string origin_text(const Url& server);

}  // namespace url
