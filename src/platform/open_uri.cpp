#include "platform/open_uri.h"

#include <gio/gio.h>

#include "handles/glib.h"

namespace platform {

std::string OpenUriError::user_text() const {
    switch (kind) {
        case Kind::Empty:
            return "the address is empty";
        case Kind::HasNul:
            return "the address contains a NUL character";
        case Kind::NotOpened:
            return reason.empty() ? "no application could open " + address : reason;
    }
    return reason;
}

std::expected<void, OpenUriError> open_uri(std::string_view uri) {
    using Kind = OpenUriError::Kind;
    if (uri.empty()) return std::unexpected(OpenUriError{Kind::Empty});
    // GIO reads a C string; an embedded NUL would silently cut the address.
    if (uri.find('\0') != std::string_view::npos) {
        return std::unexpected(OpenUriError{Kind::HasNul});
    }
    const std::string text(uri);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) return {};
    const handles::GErrorPtr error(raw);
    return std::unexpected(OpenUriError{Kind::NotOpened, text, handles::error_message(error, "")});
}

}  // namespace platform
