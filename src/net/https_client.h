#pragma once
// A small blocking HTTPS client for the owner desk and the updater: https
// only, TLS verified (against the system store, or a test's certificate),
// redirects never followed, one connection kept per client. The agent API
// has its own client (api/client.h) with its own answer rules.
//
// Sending blocks for at most the client's time-out; call it from a task or
// loop thread, never from the main thread or while holding a lock. A client
// must not be used by two threads at once.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret_buffer.h"

namespace net {

struct ClientSettings {
    std::string user_agent;
    std::chrono::milliseconds timeout{30'000};
    // PEM certificates trusted in place of the system store (tests only).
    std::optional<std::string> ca_pem;
};

enum class Method { Get, Post, Delete };

// Answers are small JSON documents unless a caller says otherwise.
inline constexpr std::size_t kDefaultBodyLimit = 4u * 1024u * 1024u;

struct Request {
    Method method = Method::Get;
    std::string url;
    // Sent as "Authorization: Bearer <token>" and kept out of every copy we
    // do not wipe.
    const base::SecretBuffer* bearer_token = nullptr;
    // A JSON body, sent from this buffer as it is (libcurl keeps no copy).
    const base::SecretBuffer* json_body = nullptr;
    // The longest body taken: a longer announced length ends the transfer as
    // soon as the headers are in, a longer body at the first byte past it.
    std::size_t body_limit = kDefaultBodyLimit;
    // The body buffer is made this large before the first byte when the
    // answer announces no length (an announced length is reserved instead);
    // either way no more than the limit.
    std::size_t reserve = 0;
};

struct Response {
    int status = 0;
    // Read into a buffer reserved ahead and wiped on release, so that an
    // answer carrying a token leaves no copy behind as the buffer grows.
    base::SecretBuffer body;
    // The path of the URL that answered.
    std::string final_path;
};

enum class TransferFailure {
    Failed,    // no answer: connection, TLS, a non-https URL, a request that could not be formed
    TimedOut,  // the time-out ended it
    Stopped,   // the chunk callback stopped it
    BodyCut,   // the status came, the body broke off
    TooLarge,  // the body was announced, or grew, beyond the request's limit
};

// Called once when the headers are in (with a chunk of 0), then with each
// received chunk, and the announced body length (none when unknown);
// answering false stops the transfer. It is asked before the body limit.
using ChunkCheck = std::function<bool(std::size_t chunk, std::optional<std::uint64_t> announced,
                                      std::uint64_t received_so_far)>;

class HttpsClient {
  public:
    explicit HttpsClient(ClientSettings settings);
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    [[nodiscard]] std::expected<Response, TransferFailure> send(const Request& request,
                                                                const ChunkCheck& check = {});

  private:
    struct Handle;
    ClientSettings settings_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace net
