#include "net/https_client.h"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/unique_fd.h"
#include "handles/glib.h"
#include "net/connection_slots.h"
#include "net/deadline.h"
#include "url/url.h"

namespace net {
namespace {

using handles::GBytesPtr;
using handles::GErrorPtr;
using handles::GObjectPtr;
using handles::GUriPtr;

// Parallel sends each need a connection of their own; libsoup's default of
// two to a host would queue the owner window's reads, or a task behind a
// stalled one, for a whole time-out. A send past these limits waits for a
// slot of ours (see connection_slots.h), never in libsoup.
constexpr int kConnectionsPerHost = 8;
constexpr int kConnections = 2 * kConnectionsPerHost;

// How much of a body is read at once, on the stack and wiped after.
constexpr std::size_t kChunk = 32u * 1024u;

// GIO's file database reads its anchors from a file, again at each
// handshake: the test's PEM is kept in an anonymous in-memory file, open
// for as long as the client lives.
GObjectPtr<GTlsDatabase> database_from_pem(const std::string& pem, base::UniqueFd& file) {
    file.reset(memfd_create("halyx-ca", MFD_CLOEXEC));
    if (!file || write(file.get(), pem.data(), pem.size()) != static_cast<ssize_t>(pem.size()))
        return {};
    const std::string path = "/proc/self/fd/" + std::to_string(file.get());
    return GObjectPtr<GTlsDatabase>::adopt(g_tls_file_database_new(path.c_str(), nullptr));
}

// A body libsoup sends from a copy of ours that is wiped when the last
// reference to it goes. Plain heap memory: a locked block of its own for
// every request would cost more system calls than the send.
using BodyBytes = std::vector<std::uint8_t>;

GBytes* wiped_bytes(BodyBytes* owner) {
    return g_bytes_new_with_free_func(
        owner->data(), owner->size(),
        [](gpointer data) {
            auto* bytes = static_cast<BodyBytes*>(data);
            sodium_memzero(bytes->data(), bytes->capacity());
            delete bytes;
        },
        owner);
}

// libsoup sends a PUT or DELETE again by itself, on a new connection, when
// the kept-alive one it went out on closes before any answer. Before that
// re-send it drops the body's stream ("restarted"), and with it the last
// reference to our bytes, which are wiped there; it then writes the same
// request line and headers with "Content-Length: 0" and no body, which the
// server takes as the request we formed. The message keeps a reference of
// its own, and each restart hands the whole body over again, so a re-sent
// request is the one formed or none; the bytes are wiped when the message
// goes.
void hand_body_over_again(SoupMessage* message, gpointer body) {
    soup_message_set_request_body_from_bytes(message, nullptr, static_cast<GBytes*>(body));
}

void set_body(SoupMessage* message, const std::string& content_type, GBytes* body) {
    soup_message_set_request_body_from_bytes(
        message, content_type.empty() ? nullptr : content_type.c_str(), body);
    g_signal_connect_data(
        message, "restarted", G_CALLBACK(&hand_body_over_again), g_bytes_ref(body),
        [](gpointer kept, GClosure*) { g_bytes_unref(static_cast<GBytes*>(kept)); },
        G_CONNECT_DEFAULT);
}

std::string quoted_parameter(const char* name, std::string_view value) {
    GString* text = g_string_new(nullptr);
    soup_header_g_string_append_param_quoted(text, name, std::string(value).c_str());
    std::string line(text->str, text->len);
    g_string_free(text, TRUE);
    return line;
}

// multipart/form-data, written here rather than by SoupMultipart, whose
// body grows in buffers freed without wiping.
GBytes* form_body(std::span<const FormPart> parts, std::string& content_type) {
    std::array<unsigned char, 16> random{};
    randombytes_buf(random.data(), random.size());
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    const std::string boundary = std::string("halyx-") + hex.data();
    content_type = "multipart/form-data; boundary=" + boundary;

    std::vector<std::string> heads;
    std::size_t total = boundary.size() + 6;
    for (const FormPart& part : parts) {
        std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; " +
                           quoted_parameter("name", part.name);
        if (part.file_name) head += "; " + quoted_parameter("filename", *part.file_name);
        head += "\r\n";
        if (part.content_type) head += "Content-Type: " + std::string(*part.content_type) + "\r\n";
        head += "\r\n";
        total += head.size() + part.data.size() + 2;
        heads.push_back(std::move(head));
    }
    // Reserved whole, so that the buffer never moves and leaves no copy.
    auto* body = new BodyBytes();
    body->reserve(total);
    const auto add = [body](std::string_view text) {
        body->insert(body->end(), text.begin(), text.end());
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        add(heads[i]);
        body->insert(body->end(), parts[i].data.begin(), parts[i].data.end());
        add("\r\n");
    }
    add("--" + boundary + "--\r\n");
    return wiped_bytes(body);
}

const char* method_name(Method method) {
    switch (method) {
        case Method::Get:
            return SOUP_METHOD_GET;
        case Method::Post:
            return SOUP_METHOD_POST;
        case Method::Put:
            return SOUP_METHOD_PUT;
        case Method::Delete:
            return SOUP_METHOD_DELETE;
    }
    return SOUP_METHOD_GET;
}

bool header_value_allowed(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\t') || b == 0x7F;
    });
}

// libsoup writes a request's headers and its body as two TLS records; with
// Nagle's algorithm on, the body would wait for the server to acknowledge
// the headers.
void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer) {
    if (event != G_SOCKET_CLIENT_CONNECTED || !G_IS_SOCKET_CONNECTION(connection)) return;
    GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection));
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
}

// The message as libsoup sends it, or none when the request cannot be
// formed: a URL that is not https, a token a header cannot carry.
GObjectPtr<SoupMessage> form_message(const Request& request, const url::Url& address,
                                     const std::string& user_agent) {
    if (address.scheme != "https" || !address.host || address.host->empty()) return {};
    // Built from our own parse, part by part: GLib's parser would rewrite
    // percent-escapes ("%41" as "A") in a path or query that must go out as
    // written.
    std::string_view host = *address.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const GUriPtr uri(g_uri_build(G_URI_FLAGS_ENCODED, "https", nullptr, std::string(host).c_str(),
                                  address.port ? *address.port : -1, address.path.c_str(),
                                  address.query ? address.query->c_str() : nullptr, nullptr));
    if (!uri) return {};
    auto message = GObjectPtr<SoupMessage>::adopt(
        soup_message_new_from_uri(method_name(request.method), uri.get()));
    if (!message) return {};
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    g_signal_connect(message.get(), "network-event", G_CALLBACK(&on_network_event), nullptr);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    // Each caller's own: the shared session sets none.
    soup_message_headers_replace(headers, "User-Agent", user_agent.c_str());
    if (request.bearer_token != nullptr) {
        const auto token = request.bearer_token->text();
        if (!header_value_allowed(token)) return {};
        constexpr std::string_view kScheme = "Bearer ";
        std::string value;
        value.reserve(kScheme.size() + token.size());
        value.append(kScheme).append(token);
        soup_message_headers_append(headers, "Authorization", value.c_str());
        sodium_memzero(value.data(), value.capacity());
    }
    for (const auto& [name, value] : request.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }

    GBytesPtr body;
    std::string content_type;
    if (!request.form_parts.empty()) {
        body.reset(form_body(request.form_parts, content_type));
    } else if (request.json_body != nullptr) {
        const auto json = request.json_body->bytes();
        body.reset(wiped_bytes(new BodyBytes(json.begin(), json.end())));
        content_type = "application/json";
    } else if (request.method == Method::Post || request.method == Method::Put) {
        // Sent with "Content-Length: 0", as servers expect of an empty body.
        body.reset(g_bytes_new(nullptr, 0));
    }
    if (body) set_body(message.get(), content_type, body.get());
    return message;
}

// GLib copies a request body on its way to the TLS stream through a buffer
// on the sending thread's stack (g_output_stream_splice), and TLS reads an
// answer through one too: that stretch of the stack is overwritten once the
// send is over, so that a password sent leaves no copy behind.
[[gnu::noinline]] void scrub_stack() {
    std::array<unsigned char, 64u * 1024u> area;
    sodium_memzero(area.data(), area.size());
}

// libsoup keeps its own copy of each header value until the message goes;
// the token's is overwritten in place first.
void wipe_authorization(SoupMessage* message) {
    const char* value =
        soup_message_headers_get_one(soup_message_get_request_headers(message), "Authorization");
    if (value != nullptr) sodium_memzero(const_cast<char*>(value), std::strlen(value));
}

Headers response_headers(SoupMessage* message) {
    Headers headers;
    soup_message_headers_foreach(
        soup_message_get_response_headers(message),
        [](const char* name, const char* value, gpointer data) {
            static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &headers);
    return headers;
}

std::optional<std::uint64_t> announced_length(SoupMessage* message) {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH)
        return std::nullopt;
    const goffset length = soup_message_headers_get_content_length(headers);
    return length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
}

// Reads the body into `body` within the request's limit; the failure that
// ended it early, if one did.
std::optional<TransferFailure> read_body(GInputStream* stream, const Request& request,
                                         const ChunkCheck& check, Progress progress,
                                         const Deadline& deadline, GCancellable* cancellable,
                                         base::SecretBuffer& body) {
    const auto allowed = [&]() -> std::optional<TransferFailure> {
        if (check && !check(progress)) return TransferFailure::Stopped;
        if (progress.announced.value_or(0) > request.body_limit ||
            progress.received_so_far > request.body_limit) {
            return TransferFailure::TooLarge;
        }
        return std::nullopt;
    };
    // An announced length over the limit ends the transfer before its body
    // is read; one within it is the buffer's size from the start.
    if (const auto refused = allowed()) return refused;
    body.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(progress.announced.value_or(request.reserve), request.body_limit)));

    std::array<std::uint8_t, kChunk> chunk;
    std::optional<TransferFailure> failure;
    std::size_t used = 0;
    for (;;) {
        // A whole chunk is asked for even near the limit (libsoup's chunked
        // decoder cannot read a few bytes at a time); the read that brings
        // the first byte past the limit ends the transfer.
        GError* raw = nullptr;
        const gssize got =
            g_input_stream_read(stream, chunk.data(), chunk.size(), cancellable, &raw);
        const GErrorPtr error(raw);
        if (got == 0) break;
        if (got < 0) {
            const bool timed_out =
                deadline.passed() || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
            failure = timed_out ? TransferFailure::TimedOut : TransferFailure::BodyCut;
            break;
        }
        progress.chunk = static_cast<std::size_t>(got);
        used = std::max(used, progress.chunk);
        progress.received_so_far = body.size() + progress.chunk;
        failure = allowed();
        if (failure) break;
        body.append(std::span<const std::uint8_t>(chunk.data(), progress.chunk));
    }
    sodium_memzero(chunk.data(), used);
    return failure;
}

}  // namespace

struct HttpsConnections::Session {
    base::UniqueFd anchors;
    GObjectPtr<SoupSession> soup;
    ConnectionSlots slots{kConnectionsPerHost, kConnections};
};

HttpsConnections::HttpsConnections(std::optional<std::string> ca_pem)
    : session_(std::make_unique<Session>()) {
    // No socket time-out and no user agent for the session: each send's
    // own deadline bounds every wait (one here would cut the longest
    // caller's, a package download's, at the shortest's), and each caller
    // names itself. libsoup's limits are twice those of our slots: a
    // kept-alive connection the server closed while it was idle still
    // counts in libsoup until libsoup next looks at it, and at limits equal
    // to ours such a connection could make a send wait in libsoup after
    // all; with the room to spare, it always finds a connection it may use
    // or open.
    auto soup = GObjectPtr<SoupSession>::adopt(SOUP_SESSION(
        g_object_new(SOUP_TYPE_SESSION, "timeout", 0U, "max-conns-per-host",
                     2 * kConnectionsPerHost, "max-conns", 2 * kConnections, nullptr)));
    // Bodies are taken as they come: their limits count the bytes sent, and
    // no Accept-Encoding is asked of the server.
    soup_session_remove_feature_by_type(soup.get(), SOUP_TYPE_CONTENT_DECODER);
    // Our token goes in its own header and a 401 is the caller's to handle;
    // the auth manager would only look up its cache and hook every message,
    // about a tenth of a small request's time.
    soup_session_remove_feature_by_type(soup.get(), SOUP_TYPE_AUTH_MANAGER);
    if (ca_pem) {
        const GObjectPtr<GTlsDatabase> database = database_from_pem(*ca_pem, session_->anchors);
        if (database) {
            soup_session_set_tls_database(soup.get(), database.get());
        } else {
            soup.reset();
        }
    }
    session_->soup = std::move(soup);
}

HttpsConnections::~HttpsConnections() = default;

bool HttpsConnections::ready() const { return static_cast<bool>(session_->soup); }

std::shared_ptr<HttpsConnections> connections_for(std::shared_ptr<HttpsConnections> shared,
                                                  const std::optional<std::string>& ca_pem) {
    if (shared && !ca_pem) return shared;
    return std::make_shared<HttpsConnections>(ca_pem);
}

HttpsClient::HttpsClient(std::shared_ptr<HttpsConnections> connections, CallerSettings settings)
    : connections_(std::move(connections)), settings_(std::move(settings)) {}

HttpsClient::HttpsClient(ClientSettings settings)
    : HttpsClient(std::make_shared<HttpsConnections>(std::move(settings.ca_pem)),
                  CallerSettings{.user_agent = std::move(settings.user_agent),
                                 .timeout = settings.timeout}) {}

bool HttpsClient::ready() const { return connections_ && connections_->ready(); }

std::expected<Exchange, TransferFailure> HttpsClient::exchange(const Request& request,
                                                               const ChunkCheck& check) {
    if (!ready()) return std::unexpected(TransferFailure::Failed);
    const auto address = url::parse(request.url);
    if (!address) return std::unexpected(TransferFailure::Failed);
    const auto until = std::chrono::steady_clock::now() + settings_.timeout;
    // Declared before the message and the stream, so that it is given back
    // after them: only once the stream is closed and the message gone is
    // libsoup done with the connection (idle again, or closed), and only
    // then may another send count on finding one.
    std::optional<ConnectionSlots::Slot> slot;
    const GObjectPtr<SoupMessage> message = form_message(request, *address, settings_.user_agent);
    if (!message) return std::unexpected(TransferFailure::Failed);
    // The parser leaves out the scheme's default port, however the URL
    // wrote it: one server, one count.
    slot = connections_->session_->slots.take(*address->host, address->port.value_or(443), until);
    if (!slot) return std::unexpected(TransferFailure::TimedOut);
    const auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    const Deadline deadline(until, cancellable.get());

    GError* raw = nullptr;
    const auto stream = GObjectPtr<GInputStream>::adopt(soup_session_send(
        connections_->session_->soup.get(), message.get(), cancellable.get(), &raw));
    const GErrorPtr error(raw);
    wipe_authorization(message.get());
    scrub_stack();
    if (!stream) {
        const bool timed_out =
            deadline.passed() || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        return std::unexpected(timed_out ? TransferFailure::TimedOut : TransferFailure::Failed);
    }

    // GIO's TLS resumes a session another client of the process opened
    // without failing when this client's database does not trust the
    // certificate; it only reports it. Such an answer is not taken.
    if (soup_message_get_tls_peer_certificate(message.get()) == nullptr ||
        soup_message_get_tls_peer_certificate_errors(message.get()) != 0) {
        g_cancellable_cancel(cancellable.get());
        g_input_stream_close(stream.get(), cancellable.get(), nullptr);
        return std::unexpected(TransferFailure::Failed);
    }

    Exchange exchange;
    Response& response = exchange.response;
    response.status = static_cast<int>(soup_message_get_status(message.get()));
    response.headers = response_headers(message.get());
    response.final_path = address->path;
    const Progress progress{.status = response.status,
                            .announced = announced_length(message.get())};
    exchange.body_failure = read_body(stream.get(), request, check, progress, deadline,
                                      cancellable.get(), response.body);
    // A body left unread is not drained: the connection is dropped instead.
    if (exchange.body_failure) g_cancellable_cancel(cancellable.get());
    g_input_stream_close(stream.get(), cancellable.get(), nullptr);
    scrub_stack();
    return exchange;
}

std::expected<Response, TransferFailure> HttpsClient::send(const Request& request,
                                                           const ChunkCheck& check) {
    auto outcome = exchange(request, check);
    if (!outcome) return std::unexpected(outcome.error());
    if (outcome->body_failure) return std::unexpected(*outcome->body_failure);
    return std::move(outcome->response);
}

}  // namespace net
