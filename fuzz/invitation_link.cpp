// Invitation links, in both their forms: an accepted link carries a whole
// token and an https server that is a bare origin, the same one that the
// server-address parser reads from its href().
#include "enrollment/invitation_link.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "url/server_address.h"

namespace {

bool is_token_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);
    const auto link = enrollment::parse_invitation_link(text);
    if (!link) {
        FUZZ_REQUIRE(!link.error().user_text().empty());
        return 0;
    }

    FUZZ_REQUIRE(link->token.size() == 43);
    for (const char c : link->token) FUZZ_REQUIRE(is_token_byte(c));
    FUZZ_REQUIRE(enrollment::is_invitation_token(link->token));

    const auto& server = link->server;
    const std::string href = server.href();
    FUZZ_REQUIRE(server.scheme == "https" && href.starts_with("https://"));
    FUZZ_REQUIRE(href.ends_with('/'));
    FUZZ_REQUIRE(server.host.has_value() && !server.host->empty());
    FUZZ_REQUIRE(server.username.empty() && server.password.empty());
    FUZZ_REQUIRE(server.path == "/" && !server.query && !server.fragment);

    const auto as_address = url::parse_server_address(href);
    FUZZ_REQUIRE(as_address.has_value() && *as_address == server);
    return 0;
}
