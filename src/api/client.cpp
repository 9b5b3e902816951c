#include "api/client.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/json_records.h"
#include "base/ascii.h"
#include "base/json_text.h"
#include "base/try.h"
#include "net/https_client.h"

namespace api {

namespace {

bool header_value_allowed(std::span<const std::uint8_t> value) {
    // The characters a header field value cannot carry: controls other than
    // tab, and DEL. CR and LF among them, so a token can never add a header.
    return std::none_of(value.begin(), value.end(),
                        [](std::uint8_t c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// 408: the server did not get the request whole in the time it waits, so
// whatever its body says, it is no answer to the request formed and never a
// refusal that would settle a row; it is taken as a server failure, retried.
bool server_failure(int status) { return status == 408 || (status >= 500 && status <= 599); }

bool read_body_for(int status) {
    // These answers are judged by their status alone; their bodies are never
    // read, so a server's text sent with them never reaches the member.
    return status != 401 && status != 429 && !server_failure(status);
}

net::Method net_method(Method method) {
    switch (method) {
        case Method::Get:
            return net::Method::Get;
        case Method::Post:
            return net::Method::Post;
        case Method::Put:
            return net::Method::Put;
        case Method::Delete:
            return net::Method::Delete;
    }
    return net::Method::Get;
}

}  // namespace

// One send through the shared client and the mapping of what came back.
class Transfer {
  public:
    Transfer(net::HttpsClient& http, AgentRequest& request) : http_(http), request_(request) {}

    std::expected<Response, ApiError> run() {
        std::vector<net::FormPart> parts;
        parts.reserve(request_.parts_.size());
        for (const MultipartPart& part : request_.parts_) {
            parts.push_back({.name = part.name,
                             .file_name = part.file_name,
                             .content_type = part.content_type,
                             .data = part.data});
        }
        net::Request request{
            .method = net_method(request_.method_),
            .url = request_.url_,
            .bearer_token = request_.token_ ? &*request_.token_ : nullptr,
            .json_body = request_.json_body_ ? &*request_.json_body_ : nullptr,
            .form_parts = parts,
            .body_limit = kMaxBodyBytes,
        };
        auto outcome = http_.exchange(
            request, [](const net::Progress& progress) { return read_body_for(progress.status); });
        // Nothing from the server counts until its status and headers are
        // complete; a failure before that is a failure to reach it.
        if (!outcome || outcome->response.status <= 0 || outcome->response.status > 65535) {
            return std::unexpected(ApiError::unreachable());
        }
        net::Response& answer = outcome->response;
        const auto code16 = static_cast<std::uint16_t>(answer.status);
        const bool body_read = !outcome->body_failure;
        if (code16 >= 200 && code16 <= 299) {
            std::optional<std::string> body;
            if (body_read) body = std::string(answer.body.text());
            const bool broke_off = outcome->body_failure == net::TransferFailure::BodyCut ||
                                   outcome->body_failure == net::TransferFailure::TimedOut;
            return Response(code16, std::move(answer.headers), std::move(body), broke_off);
        }
        if (code16 == 401) return std::unexpected(ApiError::revoked());
        if (code16 == 429) return std::unexpected(ApiError::busy());
        if (server_failure(code16)) return std::unexpected(ApiError::server_problem(code16));
        if (!body_read) return std::unexpected(ApiError::server_problem(code16));
        if (auto detail = decode_error_body(answer.body.text())) {
            return std::unexpected(ApiError::refused(std::move(*detail)));
        }
        return std::unexpected(ApiError::server_problem(code16));
    }

  private:
    net::HttpsClient& http_;
    AgentRequest& request_;
};

void AgentRequest::set_json_body(const nlohmann::json& body) {
    json_body_ = base::SecretBuffer(std::string_view(base::json_text(body)));
}

void AgentRequest::set_json_text(std::string_view compact_json) {
    json_body_ = base::SecretBuffer(compact_json);
}

void AgentRequest::add_part(MultipartPart part) { parts_.push_back(std::move(part)); }

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (base::equal_ignoring_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::expected<std::string, ApiError> Response::take_body() {
    if (!body_) return std::unexpected(ApiError::unexpected_response());
    std::string body = std::move(*body_);
    body_.reset();
    return body;
}

ApiClient::ApiClient(std::string server, std::shared_ptr<net::HttpsClient> http)
    : server_(std::move(server)), http_(std::move(http)) {}

ApiClient::ApiClient(const ApiClient& other) : server_(other.server_), http_(other.http_) {
    if (other.credentials_) {
        credentials_ = DeviceCredentials{base::SecretBuffer(other.credentials_->token.bytes()),
                                         other.credentials_->device_id};
    }
}

ApiClient& ApiClient::operator=(const ApiClient& other) {
    if (this != &other) {
        ApiClient copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ApiClient::ApiClient(ApiClient&& other) noexcept = default;
ApiClient& ApiClient::operator=(ApiClient&& other) noexcept = default;
ApiClient::~ApiClient() = default;

std::expected<ApiClient, ApiError> build_api_client(std::string server,
                                                    const HttpSettings& settings) {
    auto http = std::make_shared<net::HttpsClient>(
        net::connections_for(settings.connections, settings.ca_pem),
        net::CallerSettings{
            .user_agent = kAgentUserAgent,
            .timeout = settings.timeout.value_or(
                std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout))});
    if (!http->ready()) return std::unexpected(ApiError::unreachable());
    return ApiClient(std::move(server), std::move(http));
}

std::expected<ApiClient, ApiError> api_client_with_token(std::string server, std::string device_id,
                                                         base::SecretBuffer token,
                                                         const HttpSettings& settings) {
    // The token is a SecretBuffer: on the error path it is wiped when it
    // goes out of scope here.
    auto client = TRY(build_api_client(std::move(server), settings));
    client.credentials_ = DeviceCredentials{std::move(token), std::move(device_id)};
    return client;
}

AgentRequest agent_request(const ApiClient& client, Method method, std::string_view path) {
    std::string_view server = client.server();
    while (!server.empty() && server.back() == '/') server.remove_suffix(1);
    std::string url;
    url.reserve(server.size() + path.size());
    url.append(server).append(path);
    AgentRequest request(method, std::move(url));
    if (const DeviceCredentials* credentials = client.credentials()) {
        if (!header_value_allowed(credentials->token.bytes())) {
            request.failed_ = true;
        } else {
            request.token_ = base::SecretBuffer(credentials->token.bytes());
        }
    }
    return request;
}

std::expected<Response, ApiError> send_agent_request(ApiClient& client, AgentRequest request) {
    if (request.failed()) return std::unexpected(ApiError::unreachable());
    Transfer transfer(*client.http_, request);
    return transfer.run();
}

}  // namespace api
