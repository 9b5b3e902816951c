// The server address of an enrollment, read by the URL parser: an accepted
// address is a bare https origin whose href() reads again, as an address and
// as a URL, to exactly itself, and whose host is the written host, never a
// percent-escaped one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "check.h"
#include "url/server_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);
    const auto server = url::parse_server_address(text);
    if (!server) {
        // NotHttps is only for an address that is usable but for its scheme.
        if (server.error() == url::AddressProblem::NotHttps) {
            const auto parsed = url::parse(base::trim_white_space(text));
            FUZZ_REQUIRE(parsed.has_value() && parsed->scheme != "https");
        }
        return 0;
    }

    FUZZ_REQUIRE(server->scheme == "https");
    FUZZ_REQUIRE(server->username.empty() && server->password.empty());
    FUZZ_REQUIRE(server->host.has_value() && !server->host->empty());
    FUZZ_REQUIRE(server->host->find('%') == std::string::npos);
    FUZZ_REQUIRE(server->port != std::uint16_t{443});
    FUZZ_REQUIRE(server->path == "/" && !server->query && !server->fragment);

    const std::string href = server->href();
    const std::string origin = url::origin_text(*server);
    FUZZ_REQUIRE(href == origin + "/");
    FUZZ_REQUIRE(server->origin() == origin);

    const auto again = url::parse_server_address(href);
    FUZZ_REQUIRE(again.has_value() && *again == *server);
    const auto as_url = url::parse(href);
    FUZZ_REQUIRE(as_url.has_value() && *as_url == *server);
    // The origin without its "/" is an address too, the one the agent
    // stores and shows.
    const auto from_origin = url::parse_server_address(origin);
    FUZZ_REQUIRE(from_origin.has_value() && *from_origin == *server);
    return 0;
}
