// The pages the owner window may read: whenever desk_url answers an address,
// it reads back as the server's origin, the checked path and the input's
// query, each exactly as given, so what is fetched is what was checked.
#include "desk/desk_path.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "check.h"
#include "url/url.h"

namespace {

// Desk servers in each host form the agent can hold.
constexpr std::string_view kServers[] = {
    "https://desk.example.com/",      "https://desk.example.com:8443/",
    "https://127.0.0.1:9443/",        "https://[::1]/",
    "https://xn--bcher-kva.example/",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto path = fuzz::text_of(data, size);
    const bool allowed = desk::check_desk_path(path);
    const std::size_t question = path.find('?');
    const std::string_view checked = path.substr(0, question);
    const std::optional<std::string> query =
        question == std::string_view::npos ? std::nullopt
                                           : std::optional<std::string>(path.substr(question + 1));
    if (allowed) {
        FUZZ_REQUIRE(checked.starts_with("/v1/"));
        FUZZ_REQUIRE(checked.find_first_of("#%\\") == std::string_view::npos);
    }

    for (const std::string_view server_text : kServers) {
        const auto server = url::parse(server_text);
        FUZZ_REQUIRE(server.has_value());
        const auto address = desk::desk_url(*server, path);
        if (!address) continue;
        FUZZ_REQUIRE(allowed);
        const auto parsed = url::parse(*address);
        FUZZ_REQUIRE(parsed.has_value());
        FUZZ_REQUIRE(parsed->origin() == server->origin());
        FUZZ_REQUIRE(parsed->username.empty() && parsed->password.empty());
        FUZZ_REQUIRE(parsed->path == checked);
        FUZZ_REQUIRE(parsed->query == query);
        FUZZ_REQUIRE(!parsed->fragment);
        FUZZ_REQUIRE(parsed->href() == *address);
    }
    return 0;
}
