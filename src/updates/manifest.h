#pragma once
// The release manifest the organization's server offers at
// "<server>/downloads/latest.json":
//   {"version": "0.6.9",
//    "url": "https://<server>/downloads/<file>",
//    "signature": "<the whole minisign signature file of the package>",
//    "size": <the package's length in bytes>}
// Other members are ignored. The package at `url` must verify against
// `signature` with the build's updater key, and the signature's trusted
// comment must name `version`.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace updates {

struct Manifest {
    std::string version;
    std::string url;
    std::string signature;
    std::uint64_t size = 0;
    bool operator==(const Manifest&) const = default;
};

// None when the text is not a manifest (strict JSON, every member present
// with its type).
[[nodiscard]] std::optional<Manifest> decode_manifest(std::string_view text);

// "<server without trailing slashes>/downloads/latest.json", only when that
// parses as an https URL.
[[nodiscard]] std::optional<url::Url> update_manifest_url(std::string_view server);

// Whether a download address lies on the manifest's origin, under
// "/downloads/" (a path of at least 11 characters), with no query or
// fragment.
[[nodiscard]] bool same_update_endpoint(std::string_view server, std::string_view address);

}  // namespace updates
