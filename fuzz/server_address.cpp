// The server address of an enrollment, reduced to an https origin.
//
// An accepted address gives an https origin with a host and nothing after
// it, in lower case, and the origin reads again as exactly itself.
#include "store/server_address.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"

namespace {

bool has_upper_case(std::string_view text) {
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text_of(data, size);
    const auto origin = store::parse_server_address(text);
    const auto host = store::url_host(text);
    if (text.find('\0') != std::string_view::npos) {
        FUZZ_REQUIRE(!origin && origin.error() == store::ServerAddressError::NotUsable);
        FUZZ_REQUIRE(!host);
        return 0;
    }
    if (!origin) return 0;

    constexpr std::string_view scheme = "https://";
    FUZZ_REQUIRE(origin->starts_with(scheme) && origin->size() > scheme.size());
    FUZZ_REQUIRE(!has_upper_case(*origin));
    // An accepted address always names a host, which the origin keeps.
    FUZZ_REQUIRE(host.has_value() && !host->empty());
    FUZZ_REQUIRE(origin->size() >= scheme.size() + host->size());
    const auto again = store::parse_server_address(*origin);
    FUZZ_REQUIRE(again.has_value() && *again == *origin);
    return 0;
}
