#pragma once
// A stand-in for the organization's server: HTTPS on 127.0.0.1 with a
// certificate made for this one server and trusted only by clients given
// ca_pem(). Answers are scripted per method and path; every request is
// recorded.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

struct ScriptedAnswer {
    int status = 200;
    std::string body{};
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    // How long the server waits before it answers (ended early when the
    // server stops).
    std::chrono::milliseconds delay{0};
    // Close the connection without any answer.
    bool drop_connection = false;
    // On a connection that already served a request: take this request
    // whole, then close the connection without any answer, as when the
    // server stored it and its answer was lost on the way. On a new
    // connection the answer goes out as scripted.
    bool lost_on_reused_connection = false;
    // A request that came without a body is answered 400 "invalid_request",
    // as the organization's server answers one, in place of this answer.
    bool body_required = false;
    // Send the status and headers announcing the body, then close the
    // connection without sending it.
    bool cut_body = false;
    // In place of `body`: this many bytes made while they are sent, so that
    // a huge body never sits in memory; announced by Content-Length, or sent
    // in chunks of unannounced length.
    std::uint64_t generated_body = 0;
    bool announce_length = true;
    // Send the status, the headers and `body` in chunks of unannounced
    // length, then keep the connection open without ever ending the answer,
    // until the server stops or end_delays() is called.
    bool stall_body = false;
    // Send `body`, announced by Content-Length, in writes of this many bytes
    // each: every piece reaches the client in a TLS record of its own, so no
    // buffer of the client's transport ever holds more of it than a piece.
    std::size_t piece_bytes = 0;
};

struct RecordedPart {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    // The path and query exactly as sent.
    std::string target;
    // The path alone.
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::vector<RecordedPart> parts;
    // The client's port: two requests on one connection share it.
    int remote_port = -1;

    // The first header of that name (compared without regard to case).
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

class FakeServer {
  public:
    // Listens on a free port of 127.0.0.1 until destroyed. Requests without
    // a scripted answer get 404 with an empty body.
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // "https://127.0.0.1:<port>".
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] int port() const { return port_; }
    // The server's certificate in PEM form, for the client under test.
    [[nodiscard]] const std::string& ca_pem() const { return ca_pem_; }

    // The answer to every request with this method and path (no query).
    void answer(std::string method, std::string path, ScriptedAnswer answer);
    // An answer used once, before the lasting one; several queue up.
    void answer_once(std::string method, std::string path, ScriptedAnswer answer);
    // The answer to every request whose path starts with the prefix and
    // that has no answer of its own (paths that end in an id the test
    // cannot know, such as a time entry the agent made).
    void answer_prefix(std::string method, std::string path_prefix, ScriptedAnswer answer);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // How many bytes of generated bodies were handed to the connection so
    // far (a client that stops reading leaves the rest unmade).
    [[nodiscard]] std::uint64_t generated_bytes_sent() const;
    [[nodiscard]] std::vector<RecordedRequest> requests_to(std::string_view path) const;
    void clear_requests();

    // Blocks until `count` requests to the path have arrived (answered or
    // not) or `limit` has passed; answers whether they arrived. For a test
    // that must know a request is being held before it goes on.
    [[nodiscard]] bool wait_for_requests(std::string_view path, std::size_t count,
                                         std::chrono::milliseconds limit) const;
    // Every answer waiting out its delay goes out now, and later ones do not
    // wait: a stall the test set up ends.
    void end_delays();
    // The same for the answers to one path alone: a test releases one held
    // request and keeps the others held.
    void end_delays_to(std::string_view path);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = -1;
    std::string ca_pem_;
};

// A PEM certificate of a server the client under test has never seen, for
// testing that an unknown certificate is refused.
[[nodiscard]] std::string unrelated_certificate_pem();

}  // namespace support
