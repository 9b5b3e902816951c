#include "platform/session.h"

#include <cstdlib>
#include <string_view>

namespace platform {

bool wayland_session() {
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    const char* session_type = std::getenv("XDG_SESSION_TYPE");
    return (wayland_display != nullptr && *wayland_display != '\0') ||
           (session_type != nullptr && std::string_view(session_type) == "wayland");
}

}  // namespace platform
