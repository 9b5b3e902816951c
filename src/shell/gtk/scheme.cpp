#include "shell/gtk/scheme.h"

#include <gio/gio.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <array>

#include "shell/gtk/asset_server.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {
namespace {

AssetScheme* current = nullptr;

constexpr std::string_view kAnswerPrefix = "/.answer/";

void finish(WebKitURISchemeRequest* request, const AssetResponse& answer,
            const std::string* policy) {
    const handles::GBytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
    const auto stream =
        handles::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto response = handles::GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
    // The headers given here replace the response's own, so the type goes
    // in as a header as well: fetch() and the page's scripts read it there.
    SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_set_content_type(headers.get(), answer.mime_type.c_str(), nullptr);
    if (policy != nullptr && !policy->empty()) {
        soup_message_headers_append(headers.get(), "Content-Security-Policy", policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// What WebKit calls for every request of the scheme, on the main thread.
struct SchemeHandler {
    static void handle(WebKitURISchemeRequest* request, gpointer) {
        if (current == nullptr) {
            finish(request, AssetResponse{404, "text/plain", {}}, nullptr);
            return;
        }
        handles::ErrorSlot error;
        const handles::GUriPtr uri(
            g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, error.out()));
        // Only halyx://localhost/ is the app; any other host is nothing.
        if (!uri || g_strcmp0(g_uri_get_host(uri.get()), kHost) != 0) {
            finish(request, AssetResponse{404, "text/plain", {}}, &current->policy_);
            return;
        }
        const std::string_view path = g_uri_get_path(uri.get());
        if (path.starts_with(kAnswerPrefix)) {
            auto bytes = current->take_answer(path);
            finish(request,
                   bytes ? AssetResponse{200, "application/octet-stream", std::move(*bytes)}
                         : AssetResponse{404, "text/plain", {}},
                   &current->policy_);
            return;
        }
        finish(request, answer_asset_request(current->table_, path), &current->policy_);
    }
};

WebKitWebContext* app_web_context() {
    static WebKitWebContext* const context = [] {
        const auto data = handles::GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
        return webkit_web_context_new_with_website_data_manager(data.get());
    }();
    return context;
}

AssetScheme::AssetScheme(const AssetTable* table, std::string policy)
    : table_(table), policy_(std::move(policy)), previous_(current) {
    static const bool registered = [] {
        WebKitWebContext* context = app_web_context();
        webkit_web_context_register_uri_scheme(context, kScheme, &SchemeHandler::handle, nullptr,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
        return true;
    }();
    (void)registered;
    current = this;
}

AssetScheme::~AssetScheme() { current = previous_; }

std::string AssetScheme::hold_answer(std::vector<std::uint8_t> bytes) {
    std::array<unsigned char, 16> id{};
    randombytes_buf(id.data(), id.size());
    std::array<char, 2 * id.size() + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), id.data(), id.size());
    std::string path = std::string(kAnswerPrefix) + hex.data();
    if (answers_.size() == kHeldAnswers) answers_.pop_front();
    answers_.emplace_back(path, std::move(bytes));
    return path;
}

std::optional<std::vector<std::uint8_t>> AssetScheme::take_answer(std::string_view path) {
    for (auto held = answers_.begin(); held != answers_.end(); ++held) {
        if (held->first != path) continue;
        auto bytes = std::move(held->second);
        answers_.erase(held);
        return bytes;
    }
    return std::nullopt;
}

}  // namespace shell::gtk
