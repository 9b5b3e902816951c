#include "api/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <nlohmann/json.hpp>

#include "api/json_records.h"
#include "base/try.h"
#include "net/curl_memory.h"

namespace api {

namespace {

// One set-up for both clients: libcurl takes its allocator only once.
void init_curl_once() { net::init_curl(); }

bool header_value_allowed(std::span<const std::uint8_t> value) {
    // The characters a header field value cannot carry: controls other than
    // tab, and DEL. CR and LF among them, so a token can never add a header.
    return std::none_of(value.begin(), value.end(),
                        [](std::uint8_t c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

}  // namespace

// The state every copy of a client shares: the transport settings and the
// TLS session and DNS caches. Connections themselves stay with each easy
// handle, because libcurl does not support sharing its connection cache
// between threads.
class HttpShared {
  public:
    explicit HttpShared(HttpSettings settings) : settings_(std::move(settings)) {}
    HttpShared(const HttpShared&) = delete;
    HttpShared& operator=(const HttpShared&) = delete;
    ~HttpShared() {
        if (share_ != nullptr) curl_share_cleanup(share_);
    }

    bool init() {
        share_ = curl_share_init();
        if (share_ == nullptr) return false;
        return curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HttpShared::lock) == CURLSHE_OK &&
               curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpShared::unlock) == CURLSHE_OK &&
               curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
               curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) ==
                   CURLSHE_OK &&
               curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    }

    [[nodiscard]] CURLSH* share() const { return share_; }
    [[nodiscard]] const HttpSettings& settings() const { return settings_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<HttpShared*>(self)->mutex_for(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<HttpShared*>(self)->mutex_for(data).unlock();
    }
    std::mutex& mutex_for(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return mutexes_[index < mutexes_.size() ? index : 0];
    }

    HttpSettings settings_;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

class EasyHandle {
  public:
    EasyHandle() : handle_(curl_easy_init()) {}
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    ~EasyHandle() {
        if (handle_ != nullptr) curl_easy_cleanup(handle_);
    }
    [[nodiscard]] CURL* get() const { return handle_; }

  private:
    CURL* handle_;
};

// One send on one easy handle: the options, the header list and what comes
// back. The header list is built from nodes over storage this object owns,
// so that the Authorization line is never copied into a list libcurl
// allocates.
class Transfer {
  public:
    Transfer(CURL* curl, const HttpShared& http, AgentRequest& request)
        : curl_(curl), http_(http), request_(request) {}

    std::expected<Response, ApiError> run() {
        if (!configure()) return std::unexpected(ApiError::unreachable());
        const CURLcode code = curl_easy_perform(curl_);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        // Nothing from the server counts until its status and headers are
        // complete; a failure before that is a failure to reach it.
        if (status <= 0 || status > 65535 || !headers_done_) {
            return std::unexpected(ApiError::unreachable());
        }
        const auto code16 = static_cast<std::uint16_t>(status);
        const bool body_read = code == CURLE_OK;
        if (code16 >= 200 && code16 <= 299) {
            std::optional<std::string> body;
            if (body_read) body = std::move(body_);
            return Response(code16, std::move(headers_), std::move(body));
        }
        if (code16 == 401) return std::unexpected(ApiError::revoked());
        if (code16 == 429) return std::unexpected(ApiError::busy());
        if (code16 >= 500 && code16 <= 599)
            return std::unexpected(ApiError::server_problem(code16));
        if (!body_read) return std::unexpected(ApiError::server_problem(code16));
        if (auto detail = decode_error_body(body_)) {
            return std::unexpected(ApiError::refused(std::move(*detail)));
        }
        return std::unexpected(ApiError::server_problem(code16));
    }

  private:
    template <class T>
    bool set(CURLoption option, T value) {
        return curl_easy_setopt(curl_, option, value) == CURLE_OK;
    }

    void add_line(const char* line) {
        nodes_.push_back(curl_slist{const_cast<char*>(line), nullptr});
    }

    bool configure() {
        curl_easy_reset(curl_);
        const HttpSettings& settings = http_.settings();
        const auto timeout = settings.timeout.value_or(
            std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout));
        bool ok = set(CURLOPT_URL, request_.url_.c_str()) && set(CURLOPT_PROTOCOLS_STR, "https") &&
                  set(CURLOPT_REDIR_PROTOCOLS_STR, "https") && set(CURLOPT_FOLLOWLOCATION, 0L) &&
                  set(CURLOPT_NOSIGNAL, 1L) &&
                  set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) &&
                  set(CURLOPT_USERAGENT, kAgentUserAgent) && set(CURLOPT_SSL_VERIFYPEER, 1L) &&
                  set(CURLOPT_SSL_VERIFYHOST, 2L) && set(CURLOPT_SHARE, http_.share()) &&
                  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header) &&
                  set(CURLOPT_HEADERDATA, this) && set(CURLOPT_WRITEFUNCTION, &Transfer::on_body) &&
                  set(CURLOPT_WRITEDATA, this);
        if (!ok) return false;
        if (settings.ca_pem) {
            curl_blob blob{const_cast<char*>(settings.ca_pem->data()), settings.ca_pem->size(),
                           CURL_BLOB_COPY};
            if (!set(CURLOPT_CAINFO_BLOB, &blob) ||
                !set(CURLOPT_CAPATH, static_cast<char*>(nullptr))) {
                return false;
            }
        }

        // libcurl still copies header lines into its own request buffer, which
        // it frees without zeroing; that copy lives only for the send.
        if (request_.authorization_)
            add_line(reinterpret_cast<const char*>(request_.authorization_->data()));
        if (request_.json_body_) extra_lines_.emplace_back("Content-Type: application/json");
        // A large body would otherwise wait for "100 Continue" first.
        extra_lines_.emplace_back("Expect:");
        for (const std::string& line : extra_lines_) add_line(line.c_str());
        for (std::size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].next = &nodes_[i + 1];
        if (!nodes_.empty() && !set(CURLOPT_HTTPHEADER, nodes_.data())) return false;

        switch (request_.method_) {
            case Method::Get:
                ok = set(CURLOPT_HTTPGET, 1L);
                break;
            case Method::Post:
                ok = set(CURLOPT_POST, 1L);
                break;
            case Method::Put:
                ok = set(CURLOPT_CUSTOMREQUEST, "PUT");
                break;
            case Method::Delete:
                ok = set(CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
        }
        if (!ok) return false;
        if (!request_.parts_.empty()) return configure_multipart();
        if (request_.json_body_ || request_.method_ == Method::Post ||
            request_.method_ == Method::Put) {
            const std::string& body = request_.json_body_ ? *request_.json_body_ : empty_;
            return set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) &&
                   set(CURLOPT_POSTFIELDS, body.c_str());
        }
        return true;
    }

    bool configure_multipart() {
        mime_.reset(curl_mime_init(curl_));
        if (!mime_) return false;
        for (const MultipartPart& part : request_.parts_) {
            curl_mimepart* field = curl_mime_addpart(mime_.get());
            if (field == nullptr) return false;
            if (curl_mime_name(field, part.name.c_str()) != CURLE_OK) return false;
            if (curl_mime_data(field, reinterpret_cast<const char*>(part.data.data()),
                               part.data.size()) != CURLE_OK) {
                return false;
            }
            if (part.file_name && curl_mime_filename(field, part.file_name->c_str()) != CURLE_OK) {
                return false;
            }
            if (part.content_type &&
                curl_mime_type(field, part.content_type->c_str()) != CURLE_OK) {
                return false;
            }
        }
        return set(CURLOPT_MIMEPOST, mime_.get());
    }

    [[nodiscard]] long current_status() const {
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        const std::size_t length = size * count;
        std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim answer's headers do not count.
            self->headers_.clear();
            self->headers_done_ = false;
            return length;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty()) {
            const long status = self->current_status();
            if (status >= 200) self->headers_done_ = true;
            return length;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        self->headers_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        return length;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
        auto* self = static_cast<Transfer*>(self_ptr);
        const std::size_t length = size * count;
        const long status = self->current_status();
        // These answers are judged by their status alone; their bodies are
        // never read, so a server's text sent with them never reaches the
        // member.
        if (status == 401 || status == 429 || (status >= 500 && status <= 599)) return 0;
        if (self->body_.size() + length > kMaxBodyBytes) return 0;
        self->body_.append(data, length);
        return length;
    }

    CURL* curl_;
    const HttpShared& http_;
    AgentRequest& request_;
    std::vector<curl_slist> nodes_;
    std::vector<std::string> extra_lines_;
    MimePtr mime_;
    const std::string empty_;
    std::vector<std::pair<std::string, std::string>> headers_;
    bool headers_done_ = false;
    std::string body_;
};

void AgentRequest::set_json_body(const nlohmann::json& body) { json_body_ = body.dump(); }

void AgentRequest::add_part(MultipartPart part) { parts_.push_back(std::move(part)); }

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (equal_ignoring_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::expected<std::string, ApiError> Response::take_body() {
    if (!body_) return std::unexpected(ApiError::unexpected_response());
    std::string body = std::move(*body_);
    body_.reset();
    return body;
}

ApiClient::ApiClient(std::string server, std::shared_ptr<HttpShared> http)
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
    init_curl_once();
    auto http = std::make_shared<HttpShared>(settings);
    if (!http->init()) return std::unexpected(ApiError::unreachable());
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
            constexpr std::string_view prefix = "Authorization: Bearer ";
            base::SecretBuffer line(prefix.size() + credentials->token.size() + 1);
            line.append(prefix);
            line.append(credentials->token.bytes());
            line.append(std::string_view("\0", 1));
            request.authorization_ = std::move(line);
        }
    }
    return request;
}

std::expected<Response, ApiError> send_agent_request(ApiClient& client, AgentRequest request) {
    if (request.failed()) return std::unexpected(ApiError::unreachable());
    if (!client.easy_) {
        auto easy = std::make_unique<EasyHandle>();
        if (easy->get() == nullptr) return std::unexpected(ApiError::unreachable());
        client.easy_ = std::move(easy);
    }
    Transfer transfer(client.easy_->get(), *client.http_, request);
    return transfer.run();
}

}  // namespace api
