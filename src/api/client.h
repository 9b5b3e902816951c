#pragma once
// The agent API client: the organization's server address, the device's
// credentials and the HTTPS transport every call to the server goes through.
//
// A client is built without credentials for enrollment and with them for an
// enrolled device. Copies are cheap and meant to be taken: every task that
// talks to the server copies the installed client (app/state/api_slot.h
// current_api_client), uses its copy alone, and drops it when its work ends.
// Every copy shares one HTTPS client and its connections: a round of
// requests reuses one connection, and tasks sending at the same time each
// get a connection of their own. Built on the agent's shared connections
// (HttpSettings::connections), a client also finds those that enrollment,
// the owner desk and the updater left open. A copy must not be used by two
// threads at once.
//
// Sending blocks the calling thread for at most the 60-second whole-request
// time-out; call it from a task or loop thread, never from the main thread,
// and never while holding a lock.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/error.h"
#include "base/secret_buffer.h"
#include "domain/product.h"

namespace net {
class HttpsClient;
class HttpsConnections;
}  // namespace net

namespace api {

using domain::kAgentUserAgent;
inline constexpr std::chrono::seconds kRequestTimeout{60};

// Where a client sends, and the settings only tests change.
struct HttpSettings {
    // PEM certificates trusted in place of the system store (the fake
    // server's certificate made for one test run), by connections of the
    // client's own.
    std::optional<std::string> ca_pem;
    // A shorter whole-request time-out than kRequestTimeout, so that a test
    // of the time-out does not wait a minute.
    std::optional<std::chrono::milliseconds> timeout;
    // The agent's one set of connections, which the client and its copies
    // send on beside enrollment, the owner desk and the updater; none (or a
    // ca_pem): connections of the client's own.
    std::shared_ptr<net::HttpsConnections> connections{};
};

// The device's credentials on the client of an enrolled device.
struct DeviceCredentials {
    // The device token as received at enrollment, sent as a bearer token.
    base::SecretBuffer token;
    // The device id, lower-case hyphenated UUID text.
    std::string device_id;
};

enum class Method { Get, Post, Put, Delete };

// One part of a multipart/form-data body.
struct MultipartPart {
    std::string name;
    std::optional<std::string> file_name;
    std::optional<std::string> content_type;
    std::vector<std::uint8_t> data;
};

class ApiClient;

// A request addressed by agent_request and not yet sent. Add at most one
// body: a JSON value or multipart parts.
class AgentRequest {
  public:
    // Serialises the value compactly and sends it as "application/json".
    void set_json_body(const nlohmann::json& body);
    // Sends compact JSON text exactly as written, for bodies whose key order
    // the server's contract fixes (nlohmann::json orders keys by name).
    void set_json_text(std::string_view compact_json);
    void add_part(MultipartPart part);

    [[nodiscard]] Method method() const { return method_; }
    [[nodiscard]] const std::string& url() const { return url_; }
    // Whether the request could not be formed (a token a header cannot
    // carry); sending it answers Unreachable without contacting the server.
    [[nodiscard]] bool failed() const { return failed_; }

  private:
    friend AgentRequest agent_request(const ApiClient& client, Method method,
                                      std::string_view path);
    friend class Transfer;
    AgentRequest(Method method, std::string url) : method_(method), url_(std::move(url)) {}

    Method method_;
    std::string url_;
    // The token sent as "Authorization: Bearer …", a copy wiped with the
    // request.
    std::optional<base::SecretBuffer> token_;
    std::optional<base::SecretBuffer> json_body_;
    std::vector<MultipartPart> parts_;
    bool failed_ = false;
};

// A 2xx answer.
class Response {
  public:
    Response(std::uint16_t status, std::vector<std::pair<std::string, std::string>> headers,
             std::optional<std::string> body, bool body_broke_off = false)
        : status_(status),
          headers_(std::move(headers)),
          body_(std::move(body)),
          body_broke_off_(body_broke_off) {}

    [[nodiscard]] std::uint16_t status() const { return status_; }
    // The first header of that name (names compared without regard to case).
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
    // The whole body; UnexpectedResponse when it could not be read within
    // the time-out or the size limit (kMaxBodyBytes).
    [[nodiscard]] std::expected<std::string, ApiError> take_body();
    // Whether the body is missing because the connection broke or the
    // time-out passed while it came: the status says the server took the
    // request, but its answer never arrived whole.
    [[nodiscard]] bool body_broke_off() const { return body_broke_off_; }

  private:
    std::uint16_t status_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<std::string> body_;  // none when reading it failed
    bool body_broke_off_;
};

// Bodies beyond this size are not read: a 2xx body becomes
// UnexpectedResponse, an error body a ServerProblem.
inline constexpr std::size_t kMaxBodyBytes = 32u * 1024u * 1024u;

class ApiClient {
  public:
    // A copy: the server text copied, the token copied into a fresh buffer
    // of exactly its length, the HTTPS client shared.
    ApiClient(const ApiClient& other);
    ApiClient& operator=(const ApiClient& other);
    ApiClient(ApiClient&& other) noexcept;
    ApiClient& operator=(ApiClient&& other) noexcept;
    // Wipes the token (base::SecretBuffer zeroes its whole allocation).
    ~ApiClient();

    // The server address as given (its written form).
    [[nodiscard]] const std::string& server() const { return server_; }
    // None on a client built for enrollment.
    [[nodiscard]] const DeviceCredentials* credentials() const {
        return credentials_ ? &*credentials_ : nullptr;
    }

  private:
    friend std::expected<ApiClient, ApiError> build_api_client(std::string server,
                                                               const HttpSettings& settings);
    friend std::expected<ApiClient, ApiError> api_client_with_token(std::string server,
                                                                    std::string device_id,
                                                                    base::SecretBuffer token,
                                                                    const HttpSettings& settings);
    friend std::expected<Response, ApiError> send_agent_request(ApiClient& client,
                                                                AgentRequest request);
    ApiClient(std::string server, std::shared_ptr<net::HttpsClient> http);

    std::string server_;
    std::optional<DeviceCredentials> credentials_;
    std::shared_ptr<net::HttpsClient> http_;
};

// A client without credentials, for enrollment. Unreachable when the HTTP
// transport cannot be set up. The server is not checked here: a non-https
// address gives a client whose every request is Unreachable.
[[nodiscard]] std::expected<ApiClient, ApiError> build_api_client(
    std::string server, const HttpSettings& settings = {});

// The client of an enrolled device. On failure (Unreachable, as above) the
// token is wiped before the error is returned.
[[nodiscard]] std::expected<ApiClient, ApiError> api_client_with_token(
    std::string server, std::string device_id, base::SecretBuffer token,
    const HttpSettings& settings = {});

// The request `method` to the server text with every trailing "/" removed,
// followed by `path` unchanged (agent paths start with "/v1/"). With
// credentials it carries "Authorization: Bearer <token>"; a token with a
// control character other than tab, or DEL, leaves the request failed.
[[nodiscard]] AgentRequest agent_request(const ApiClient& client, Method method,
                                         std::string_view path);

// Sends the request and answers a 2xx Response, or the ApiError:
// a transport, TLS, time-out, non-https or failed-request failure
// Unreachable; 401 Revoked; 429 Busy; 408 (the request did not reach the
// server whole) and 500-599 ServerProblem; any other status Refused with
// the server's error detail, or ServerProblem carrying that status when its
// body is not a readable error body. Never retries, never logs. The bodies
// of 401, 408, 429 and 5xx answers are not read.
[[nodiscard]] std::expected<Response, ApiError> send_agent_request(ApiClient& client,
                                                                   AgentRequest request);

}  // namespace api
