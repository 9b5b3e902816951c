#include "platform/open_uri.h"

#include <gio/gio.h>

#include <memory>

namespace platform {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

std::expected<void, std::string> open_uri(std::string_view uri) {
    if (uri.empty()) return std::unexpected("the address is empty");
    // GIO reads a C string; an embedded NUL would silently cut the address.
    if (uri.find('\0') != std::string_view::npos) {
        return std::unexpected("the address contains a NUL character");
    }
    const std::string text(uri);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) return {};
    const std::unique_ptr<GError, ErrorFree> error(raw);
    return std::unexpected(error ? std::string(error->message)
                                 : "no application could open " + text);
}

}  // namespace platform
