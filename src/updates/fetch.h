#pragma once
// The updater's two requests: the manifest and the package. HTTPS only, TLS
// verified, redirects never followed, no credentials sent.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/secret_buffer.h"
#include "updates/manifest.h"

namespace net {
class HttpsConnections;
}

namespace updates {

inline constexpr std::uint64_t kLargestPackage = 314'572'800;
inline constexpr std::chrono::seconds kManifestTimeout{30};
inline constexpr std::chrono::seconds kDownloadDeadline{1800};

// Where the updater's requests go out: on the agent's one set of
// connections, or on connections of each fetch's own that trust the system
// store or a test's certificate.
struct FetchSettings {
    std::optional<std::string> ca_pem;
    std::shared_ptr<net::HttpsConnections> connections{};
};

enum class FetchProblem {
    Failed,    // transport, TLS, status, or an answer that is not a manifest
    TooLarge,  // the package grew, or was announced, beyond kLargestPackage
    TimedOut,  // the download did not end within its deadline
};

// The manifest, or none when the server has none (404): no release is
// offered then, which is no failure.
[[nodiscard]] std::expected<std::optional<Manifest>, FetchProblem> fetch_manifest(
    const url::Url& manifest_url, const FetchSettings& settings = {});

struct DownloadLimits {
    std::uint64_t largest = kLargestPackage;
    std::chrono::milliseconds deadline = kDownloadDeadline;
};

// The package's bytes, exactly `size` of them (the manifest's `size`). The
// buffer is reserved for that size before the first byte; the download ends
// at the first chunk that makes the received or the announced length pass
// it, so an oversized package is never held. Past the limit that is
// TooLarge; past `size` alone, or a package that ends short of it, is
// Failed.
[[nodiscard]] std::expected<base::SecretBuffer, FetchProblem> download_package(
    const std::string& address, std::uint64_t size, const FetchSettings& settings = {},
    const DownloadLimits& limits = {});

}  // namespace updates
