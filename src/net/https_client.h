#pragma once
// The one blocking HTTPS client of the agent, for the agent API, the owner
// desk, enrollment and the updater: https only, TLS verified through GIO's
// TLS database (the system's, or a test's certificate), redirects never
// followed, every request bounded by its caller's whole-request time-out.
//
// The connections and the TLS set-up are HttpsConnections, made once and
// shared: each caller sends through an HttpsClient of its own on them, with
// its own user agent and time-out, and finds the connections the others
// left open (a new TLS handshake reads the trust store again).
//
// A request whose connection closes before any answer is sent once more
// whole, on a new connection, when it went out on a kept-alive one and is
// a GET, PUT or DELETE; otherwise, and when that fails too, the send fails
// (Failed). A POST always goes out on a connection of its own and is never
// sent twice: the caller cannot know whether the server took it.
//
// Sending blocks for at most the caller's time-out; call it from a task or
// loop thread, never from the main thread or while holding a lock. Several
// threads may send on one client, or on clients of the same connections, at
// once (each send then has a connection of its own). A send that finds every
// connection to its server, or every connection, in use waits for one to be
// given back, but only until its own deadline, whatever the others' are: it
// then fails as TimedOut, having sent nothing.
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

// What a caller sets for each of its requests.
struct CallerSettings {
    std::string user_agent;
    // From sending a request until its whole answer has been read: the wait
    // for a free connection (see above), connecting and the TLS handshake
    // are included.
    std::chrono::milliseconds timeout{30'000};
};

// A caller's settings and the trust of connections of its own.
struct ClientSettings {
    std::string user_agent;
    std::chrono::milliseconds timeout{30'000};
    // PEM certificates trusted in place of the system store (tests only).
    std::optional<std::string> ca_pem;
};

enum class Method { Get, Post, Put, Delete };

using Headers = std::vector<std::pair<std::string, std::string>>;

// Answers are small JSON documents unless a caller says otherwise.
inline constexpr std::size_t kDefaultBodyLimit = 4u * 1024u * 1024u;

// One part of a multipart/form-data body; it views its caller's bytes.
struct FormPart {
    std::string_view name;
    std::optional<std::string_view> file_name{};
    std::optional<std::string_view> content_type{};
    std::span<const std::uint8_t> data{};
};

struct Request {
    Method method = Method::Get;
    std::string url;
    // Sent as "Authorization: Bearer <token>" and kept out of every copy we
    // do not wipe.
    const base::SecretBuffer* bearer_token = nullptr;
    // A JSON body, sent as "application/json" from a copy wiped on release.
    const base::SecretBuffer* json_body = nullptr;
    // A multipart/form-data body in place of a JSON one, built in a buffer
    // wiped on release.
    std::span<const FormPart> form_parts{};
    // Further header lines; not for secrets.
    Headers headers{};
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
    base::SecretBuffer body{};
    // The path of the URL that answered.
    std::string final_path{};
    // The answer's header lines, in the order they came.
    Headers headers{};
};

enum class TransferFailure {
    Failed,    // no answer: connection, TLS, a non-https URL, a request that could not be formed
    TimedOut,  // the time-out ended it
    Stopped,   // the chunk callback stopped it
    BodyCut,   // the status came, the body broke off
    TooLarge,  // the body was announced, or grew, beyond the request's limit
};

// Where a transfer stands when the chunk callback is asked.
struct Progress {
    int status = 0;
    std::size_t chunk = 0;  // 0 when the headers are in
    std::optional<std::uint64_t> announced{};
    std::uint64_t received_so_far = 0;  // the chunk included
};

// Called once when the headers are in (with a chunk of 0), then with each
// received chunk; answering false stops the transfer. It is asked before
// the body limit.
using ChunkCheck = std::function<bool(const Progress&)>;

// An answer whose status and headers came, with why its body was not read
// whole, if it was not (Stopped, BodyCut, TooLarge or TimedOut).
struct Exchange {
    Response response;
    std::optional<TransferFailure> body_failure{};
};

// A pool of kept-alive connections (up to 8 to a server, 16 in all) and the
// TLS set-up they are verified by. Made and destroyed on one thread; its
// clients may send from any.
class HttpsConnections {
  public:
    // Trusting the system's store, or `ca_pem` in its place.
    explicit HttpsConnections(std::optional<std::string> ca_pem = std::nullopt);
    ~HttpsConnections();
    HttpsConnections(const HttpsConnections&) = delete;
    HttpsConnections& operator=(const HttpsConnections&) = delete;

    // False when the set-up failed (the certificates unreadable): every
    // request on them then fails.
    [[nodiscard]] bool ready() const;

  private:
    friend class HttpsClient;
    struct Session;
    std::unique_ptr<Session> session_;
};

// Where a caller's client sends: on connections of its own trusting
// `ca_pem` when a test gives one (its own server's certificate), else on
// `shared`, else on new connections trusting the system's store.
[[nodiscard]] std::shared_ptr<HttpsConnections> connections_for(
    std::shared_ptr<HttpsConnections> shared, const std::optional<std::string>& ca_pem);

class HttpsClient {
  public:
    // A caller's client on shared connections.
    HttpsClient(std::shared_ptr<HttpsConnections> connections, CallerSettings settings);
    // A client on connections of its own.
    explicit HttpsClient(ClientSettings settings);

    // Failed for every request when its connections could not be set up.
    [[nodiscard]] bool ready() const;

    // The whole answer, or why there is none: a body not read whole fails
    // the send.
    [[nodiscard]] std::expected<Response, TransferFailure> send(const Request& request,
                                                                const ChunkCheck& check = {});

    // The answer as far as it came: a failure only when no status came.
    [[nodiscard]] std::expected<Exchange, TransferFailure> exchange(const Request& request,
                                                                    const ChunkCheck& check = {});

  private:
    std::shared_ptr<HttpsConnections> connections_;
    CallerSettings settings_;
};

}  // namespace net
