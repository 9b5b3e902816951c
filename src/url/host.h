#pragma once
// The host parser of the URL rules.
#include <optional>
#include <string>
#include <string_view>

namespace url {

// The written form of a host: "[v6]" for an IPv6 literal, dotted decimal for
// IPv4, the lower-case punycode domain otherwise, or (is_opaque, for schemes
// that are not special) the text with controls percent-encoded. None when
// the rules refuse it.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace url
