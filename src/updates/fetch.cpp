#include "updates/fetch.h"

#include <curl/curl.h>

#include <memory>

namespace updates {
namespace {

constexpr const char* kUserAgent = "VostrelHalyx/0.6.8";

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

struct Transfer {
    std::vector<std::uint8_t> body;
    std::uint64_t largest = 0;
    bool too_large = false;
    CURL* handle = nullptr;
};

std::size_t on_chunk(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const std::uint64_t received = transfer.body.size() + length;
    const std::uint64_t expected =
        announced > 0 ? std::max<std::uint64_t>(received, static_cast<std::uint64_t>(announced))
                      : received;
    if (expected > transfer.largest) {
        transfer.too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.body.insert(transfer.body.end(), data, data + length);
    return length;
}

Curl new_handle(const std::string& address, const api::HttpSettings& settings,
                std::chrono::milliseconds timeout, Transfer& transfer) {
    Curl handle(curl_easy_init());
    if (!handle) return handle;
    CURL* h = handle.get();
    transfer.handle = h;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.value_or(timeout).count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_chunk);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (settings.ca_pem) {
        curl_blob blob{const_cast<char*>(settings.ca_pem->data()), settings.ca_pem->size(),
                       CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    return handle;
}

}  // namespace

std::expected<std::optional<Manifest>, FetchProblem> fetch_manifest(
    const url::Url& manifest_url, const api::HttpSettings& settings) {
    Transfer transfer;
    // A manifest is small; one far larger is no manifest.
    transfer.largest = 1 << 20;
    auto handle = new_handle(manifest_url.href(), settings, kManifestTimeout, transfer);
    if (!handle) return std::unexpected(FetchProblem::Failed);
    if (curl_easy_perform(handle.get()) != CURLE_OK) return std::unexpected(FetchProblem::Failed);
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status == 404) return std::optional<Manifest>();
    if (status < 200 || status > 299) return std::unexpected(FetchProblem::Failed);
    auto manifest = decode_manifest(
        std::string_view(reinterpret_cast<const char*>(transfer.body.data()), transfer.body.size()));
    if (!manifest) return std::unexpected(FetchProblem::Failed);
    return manifest;
}

std::expected<std::vector<std::uint8_t>, FetchProblem> download_package(
    const std::string& address, const api::HttpSettings& settings, const DownloadLimits& limits) {
    Transfer transfer;
    transfer.largest = limits.largest;
    auto handle = new_handle(address, api::HttpSettings{.ca_pem = settings.ca_pem, .timeout = {}},
                             limits.deadline, transfer);
    if (!handle) return std::unexpected(FetchProblem::Failed);
    const CURLcode result = curl_easy_perform(handle.get());
    if (transfer.too_large) return std::unexpected(FetchProblem::TooLarge);
    if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(FetchProblem::TimedOut);
    if (result != CURLE_OK) return std::unexpected(FetchProblem::Failed);
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return std::unexpected(FetchProblem::Failed);
    return std::move(transfer.body);
}

}  // namespace updates
