// The release manifest from the server: whatever it accepts, written back
// plainly, reads again as the same manifest; a download address is taken
// only when it lies under "/downloads/" of the server's own origin, with
// nothing that could lead elsewhere. The address is the manifest's "url",
// or the whole input when it is no manifest.
#include "updates/manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "url/url.h"

namespace {

using nlohmann::json;

// Servers as the agent stores them: a bare origin, no final "/".
constexpr std::string_view kServers[] = {
    "https://agent.example.com",
    "https://agent.example.com:8443",
    "https://[::1]:9443",
    "https://xn--bcher-kva.example",
};

void check_endpoint(std::string_view address) {
    const auto download = url::parse(address);
    for (const std::string_view server : kServers) {
        const auto manifest = updates::update_manifest_url(server);
        FUZZ_REQUIRE(manifest.has_value());
        FUZZ_REQUIRE(manifest->href() == std::string(server) + "/downloads/latest.json");
        if (!updates::same_update_endpoint(server, address)) continue;
        FUZZ_REQUIRE(download.has_value());
        FUZZ_REQUIRE(download->origin() == std::string(server));
        // No user name or password: the HTTPS client would send them to the server.
        FUZZ_REQUIRE(download->username.empty() && download->password.empty());
        FUZZ_REQUIRE(download->path.starts_with("/downloads/"));
        FUZZ_REQUIRE(!download->query && !download->fragment);
        // What is fetched is the address as the parser wrote it; it is
        // taken again.
        FUZZ_REQUIRE(updates::same_update_endpoint(server, download->href()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);
    const auto manifest = updates::decode_manifest(text);
    if (!manifest) {
        check_endpoint(text);
        return 0;
    }
    const json written = {
        {"version", manifest->version},
        {"url", manifest->url},
        {"signature", manifest->signature},
        {"size", manifest->size},
    };
    FUZZ_REQUIRE(updates::decode_manifest(written.dump()) == manifest);
    check_endpoint(manifest->url);
    return 0;
}
