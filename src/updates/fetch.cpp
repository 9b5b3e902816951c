#include "updates/fetch.h"

#include "domain/product.h"
#include "net/https_client.h"

namespace updates {
namespace {

// A manifest is small; one far larger is no manifest.
constexpr std::size_t kLargestManifest = 1 << 20;

net::HttpsClient client_for(const FetchSettings& settings, std::chrono::milliseconds timeout) {
    return net::HttpsClient(net::connections_for(settings.connections, settings.ca_pem),
                            {.user_agent = domain::kProductUserAgent, .timeout = timeout});
}

// Stops at the first chunk that makes the received or the announced length
// pass the limit.
net::ChunkCheck within(std::uint64_t largest) {
    return [largest](const net::Progress& progress) {
        return std::max(progress.received_so_far, progress.announced.value_or(0)) <= largest;
    };
}

}  // namespace

std::expected<std::optional<Manifest>, FetchProblem> fetch_manifest(const url::Url& manifest_url,
                                                                    const FetchSettings& settings) {
    auto client = client_for(settings, kManifestTimeout);
    const auto response = client.send(
        {.method = net::Method::Get, .url = manifest_url.href(), .body_limit = kLargestManifest},
        within(kLargestManifest));
    if (!response) return std::unexpected(FetchProblem::Failed);
    if (response->status == 404) return std::optional<Manifest>();
    if (response->status < 200 || response->status > 299)
        return std::unexpected(FetchProblem::Failed);
    auto manifest = decode_manifest(std::string_view(
        reinterpret_cast<const char*>(response->body.data()), response->body.size()));
    if (!manifest) return std::unexpected(FetchProblem::Failed);
    return manifest;
}

std::expected<base::SecretBuffer, FetchProblem> download_package(const std::string& address,
                                                                 std::uint64_t size,
                                                                 const FetchSettings& settings,
                                                                 const DownloadLimits& limits) {
    if (size > limits.largest) return std::unexpected(FetchProblem::TooLarge);
    auto client = client_for(settings, limits.deadline);
    // The limit is asked first, so a package past it is told apart from one
    // that is only longer than its manifest said.
    const auto length = static_cast<std::size_t>(size);
    auto response = client.send(
        {.method = net::Method::Get, .url = address, .body_limit = length, .reserve = length},
        within(limits.largest));
    if (!response) {
        switch (response.error()) {
            case net::TransferFailure::Stopped:
                return std::unexpected(FetchProblem::TooLarge);
            case net::TransferFailure::TimedOut:
                return std::unexpected(FetchProblem::TimedOut);
            case net::TransferFailure::Failed:
            case net::TransferFailure::BodyCut:
            case net::TransferFailure::TooLarge:
                return std::unexpected(FetchProblem::Failed);
        }
    }
    if (response->status < 200 || response->status > 299)
        return std::unexpected(FetchProblem::Failed);
    if (response->body.size() != size) return std::unexpected(FetchProblem::Failed);
    return std::move(response->body);
}

}  // namespace updates
