#include "support/fake_server.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/ascii.h"

namespace support {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// A P-256 key and a self-signed certificate for the address 127.0.0.1,
// valid for a day.
std::pair<KeyPtr, CertPtr> make_certificate() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    check(X509_set_version(cert.get(), 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) == 1, "serial");
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    check(X509_set_issuer_name(cert.get(), name) == 1, "issuer");
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        check(extension != nullptr, "extension");
        X509_add_ext(cert.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");
    return {std::move(key), std::move(cert)};
}

std::string certificate_pem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (base::equal_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

struct FakeServer::Impl {
    Impl(X509* cert, EVP_PKEY* key) : server(cert, key) {}

    httplib::SSLServer server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopping_cv;
    bool stopping = false;
    // Set by end_delays(): waiting answers go out at once, later ones too.
    bool delays_ended = false;
    // Set by end_delays_to(): the same, for the answers to these paths.
    std::set<std::string, std::less<>> delays_ended_for;
    std::condition_variable recorded_cv;
    std::map<std::pair<std::string, std::string>, ScriptedAnswer> lasting;
    std::map<std::pair<std::string, std::string>, std::deque<ScriptedAnswer>> once;
    std::vector<std::pair<std::pair<std::string, std::string>, ScriptedAnswer>> by_prefix;
    std::vector<RecordedRequest> recorded;
    // The client ports of the connections that brought a request so far.
    std::set<int> used_ports;
    std::atomic<std::uint64_t> generated_sent{0};

    std::optional<ScriptedAnswer> take_answer(const std::string& method, const std::string& path) {
        std::lock_guard lock(mutex);
        const auto key = std::pair{method, path};
        if (auto queued = once.find(key); queued != once.end() && !queued->second.empty()) {
            ScriptedAnswer answer = std::move(queued->second.front());
            queued->second.pop_front();
            return answer;
        }
        if (auto found = lasting.find(key); found != lasting.end()) return found->second;
        for (const auto& [prefix, answer] : by_prefix) {
            if (prefix.first == method && path.starts_with(prefix.second)) return answer;
        }
        return std::nullopt;
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest record;
        record.method = request.method;
        record.target = request.target;
        record.path = request.path;
        for (const auto& [name, value] : request.headers) {
            // httplib adds the peer's address as a header of its own.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT") {
                continue;
            }
            record.headers.emplace_back(name, value);
        }
        record.body = request.body;
        for (const auto& [name, file] : request.files) {
            record.parts.push_back(
                RecordedPart{file.name, file.filename, file.content_type, file.content});
        }
        record.remote_port = request.remote_port;
        bool reused = false;
        {
            std::lock_guard lock(mutex);
            reused = !used_ports.insert(request.remote_port).second;
            recorded.push_back(std::move(record));
        }
        recorded_cv.notify_all();

        std::optional<ScriptedAnswer> answer = take_answer(request.method, request.path);
        if (!answer) {
            response.status = 404;
            return;
        }
        if (answer->delay.count() > 0) {
            std::unique_lock lock(mutex);
            stopping_cv.wait_for(lock, answer->delay, [&] {
                return stopping || delays_ended || delays_ended_for.contains(request.path);
            });
        }
        if (answer->drop_connection || (answer->lost_on_reused_connection && reused)) {
            // Nothing at all reaches the client: its socket is shut down
            // before httplib writes the answer.
            if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
            response.status = 500;
            return;
        }
        if (answer->body_required && request.body.empty() && request.files.empty()) {
            response.status = 400;
            response.set_content(
                R"({"error":{"code":"invalid_request","message":"The request has no body."}})",
                "application/json");
            return;
        }
        response.status = answer->status;
        for (const auto& [name, value] : answer->headers) response.set_header(name, value);
        if (answer->cut_body) {
            const std::size_t length = answer->body.size() + 1;
            response.set_content_provider(
                length, answer->content_type,
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (answer->stall_body) {
            response.set_chunked_content_provider(
                answer->content_type,
                [this, body = answer->body](std::size_t offset, httplib::DataSink& sink) {
                    if (offset == 0 && !body.empty()) return sink.write(body.data(), body.size());
                    std::unique_lock lock(mutex);
                    stopping_cv.wait(lock, [this] { return stopping || delays_ended; });
                    return false;
                });
            return;
        }
        if (answer->piece_bytes > 0) {
            response.set_content_provider(
                answer->body.size(), answer->content_type,
                [body = answer->body, piece = answer->piece_bytes](std::size_t offset, std::size_t,
                                                                   httplib::DataSink& sink) {
                    return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
                });
            return;
        }
        if (answer->generated_body > 0) {
            const std::uint64_t total = answer->generated_body;
            auto provide = [this, total](std::size_t offset, httplib::DataSink& sink) {
                static const std::string piece(64 * 1024, 'x');
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                const std::size_t length =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - offset));
                if (!sink.write(piece.data(), length)) return false;
                generated_sent += length;
                return true;
            };
            if (answer->announce_length) {
                response.set_content_provider(
                    static_cast<std::size_t>(total), answer->content_type,
                    [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        return provide(offset, sink);
                    });
            } else {
                response.set_chunked_content_provider(
                    answer->content_type, [provide](std::size_t offset, httplib::DataSink& sink) {
                        return provide(offset, sink);
                    });
            }
            return;
        }
        response.set_content(answer->body, answer->content_type);
    }
};

FakeServer::FakeServer() {
    auto [key, cert] = make_certificate();
    ca_pem_ = certificate_pem(cert.get());
    impl_ = std::make_unique<Impl>(cert.get(), key.get());
    if (!impl_->server.is_valid()) throw std::runtime_error("fake server: TLS setup failed");
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
    };
    const std::string any = R"(.*)";
    impl_->server.Get(any, handler);
    impl_->server.Post(any, handler);
    impl_->server.Put(any, handler);
    impl_->server.Delete(any, handler);
    impl_->server.Patch(any, handler);
    // A connection stays open for as many requests as its client sends, as
    // the organization's server keeps it: cpp-httplib would otherwise close
    // it after 5, and every client would pay a TLS handshake per 5 requests.
    impl_->server.set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
    // A worker serves one connection for as long as it stays open, held
    // answers included. httplib's pool, max(8, cores - 1), may be smaller
    // than what a test's clients open at once: a client's connections (up
    // to 8 to one server) and more clients' beside them, each connection
    // kept open between requests.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    port_ = impl_->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: no port");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // httplib ignores a stop() that comes before its loop runs, so the
    // server is handed out only once it accepts.
    while (!impl_->server.is_running()) std::this_thread::yield();
}

FakeServer::~FakeServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

void FakeServer::answer(std::string method, std::string path, ScriptedAnswer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->lasting[{std::move(method), std::move(path)}] = std::move(answer);
}

void FakeServer::answer_once(std::string method, std::string path, ScriptedAnswer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->once[{std::move(method), std::move(path)}].push_back(std::move(answer));
}

void FakeServer::answer_prefix(std::string method, std::string path_prefix, ScriptedAnswer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->by_prefix.emplace_back(std::pair{std::move(method), std::move(path_prefix)},
                                  std::move(answer));
}

std::uint64_t FakeServer::generated_bytes_sent() const { return impl_->generated_sent.load(); }

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::vector<RecordedRequest> FakeServer::requests_to(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& request : requests()) {
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

bool FakeServer::wait_for_requests(std::string_view path, std::size_t count,
                                   std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->recorded_cv.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(
                   std::ranges::count(impl_->recorded, path, &RecordedRequest::path)) >= count;
    });
}

void FakeServer::end_delays() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delays_ended = true;
    }
    impl_->stopping_cv.notify_all();
}

void FakeServer::end_delays_to(std::string_view path) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delays_ended_for.emplace(path);
    }
    impl_->stopping_cv.notify_all();
}

void FakeServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
}

std::string unrelated_certificate_pem() { return certificate_pem(make_certificate().second.get()); }

}  // namespace support
