#include "net/https_client.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "net/curl_memory.h"
#include "url/url.h"

namespace net {

struct HttpsClient::Handle {
    struct Deleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, Deleter> easy{new_easy()};

    static CURL* new_easy() {
        init_curl();
        return curl_easy_init();
    }
};

namespace {

struct Receiving {
    CURL* easy = nullptr;
    const ChunkCheck* check = nullptr;
    std::size_t limit = kDefaultBodyLimit;
    std::size_t reserve = 0;
    base::SecretBuffer body{};
    bool headers_in = false;
    bool stopped = false;
    bool too_large = false;

    std::optional<std::uint64_t> announced() const {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
    }

    bool allowed(std::size_t chunk, std::optional<std::uint64_t> total) {
        if (check != nullptr && *check && !(*check)(chunk, total, body.size() + chunk)) {
            stopped = true;
            return false;
        }
        if (total.value_or(0) > limit || body.size() + chunk > limit) {
            too_large = true;
            return false;
        }
        return true;
    }

    // An announced length over the limit ends the transfer before its body
    // is read; one within it is the buffer's size from the start.
    bool headers_done() {
        headers_in = true;
        const auto total = announced();
        if (!allowed(0, total)) return false;
        const std::uint64_t wanted = total.value_or(reserve);
        body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, limit)));
        return true;
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& receiving = *static_cast<Receiving*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    // An interim answer (100 Continue) has its own headers; only the final
    // answer's count.
    long status = 0;
    curl_easy_getinfo(receiving.easy, CURLINFO_RESPONSE_CODE, &status);
    if ((line == "\r\n" || line == "\n") && status >= 200 && !receiving.headers_done()) return 0;
    return length;
}

std::size_t on_chunk(char* data, std::size_t size, std::size_t count, void* user) {
    auto& receiving = *static_cast<Receiving*>(user);
    const std::size_t length = size * count;
    if (!receiving.headers_in && !receiving.headers_done()) return 0;
    if (!receiving.allowed(length, receiving.announced())) return 0;
    receiving.body.append(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length));
    return length;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() {
        // The Authorization line held the token: wipe every line we built.
        for (curl_slist* item = list; item != nullptr; item = item->next) {
            sodium_memzero(item->data, std::strlen(item->data));
        }
        curl_slist_free_all(list);
    }
    bool add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) return false;
        list = next;
        return true;
    }
};

}  // namespace

HttpsClient::HttpsClient(ClientSettings settings)
    : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {}

HttpsClient::~HttpsClient() = default;

std::expected<Response, TransferFailure> HttpsClient::send(const Request& request,
                                                           const ChunkCheck& check) {
    CURL* easy = handle_->easy.get();
    if (easy == nullptr) return std::unexpected(TransferFailure::Failed);
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
    if (settings_.ca_pem) {
        curl_blob blob{settings_.ca_pem->data(), settings_.ca_pem->size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }

    HeaderList headers;
    if (request.bearer_token != nullptr) {
        const auto token = request.bearer_token->text();
        // A header cannot carry line breaks or other controls.
        for (const char c : token) {
            const auto b = static_cast<unsigned char>(c);
            if ((b < 0x20 && c != '\t') || b == 0x7F)
                return std::unexpected(TransferFailure::Failed);
        }
        base::SecretBuffer line(std::string_view("Authorization: Bearer "));
        line.append(token);
        line.append(std::string_view("\0", 1));
        if (!headers.add(reinterpret_cast<const char*>(line.data()))) {
            return std::unexpected(TransferFailure::Failed);
        }
    }
    switch (request.method) {
        case Method::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Post:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            break;
        case Method::Delete:
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
    }
    if (request.json_body != nullptr) {
        if (!headers.add("Content-Type: application/json"))
            return std::unexpected(TransferFailure::Failed);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.json_body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.json_body->size()));
    } else if (request.method == Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    Receiving receiving{
        .easy = easy, .check = &check, .limit = request.body_limit, .reserve = request.reserve};
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &receiving);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_chunk);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &receiving);
    const CURLcode result = curl_easy_perform(easy);
    // Nothing of the request may outlive this call inside the handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (receiving.stopped) return std::unexpected(TransferFailure::Stopped);
    if (receiving.too_large) return std::unexpected(TransferFailure::TooLarge);
    if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(TransferFailure::TimedOut);
    if (result != CURLE_OK) {
        return std::unexpected(status != 0 ? TransferFailure::BodyCut : TransferFailure::Failed);
    }
    Response response;
    response.status = static_cast<int>(status);
    response.body = std::move(receiving.body);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective != nullptr) {
        if (const auto parsed = url::parse(effective)) response.final_path = parsed->path;
    }
    return response;
}

}  // namespace net
