#include "platform/idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "base/try.h"

namespace platform {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

}  // namespace

struct IdleMonitor::Connection {
    DisplayHandle display;
};

std::string IdleError::user_text() const {
    switch (kind) {
        case Kind::NoDisplay:
            return "the X display could not be opened";
        case Kind::NoExtension:
            return "the X server has no screen-saver extension";
        case Kind::QueryFailed:
            return "the X server did not report the idle time";
    }
    return "the X server did not report the idle time";
}

IdleMonitor::IdleMonitor(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
IdleMonitor::IdleMonitor(IdleMonitor&&) noexcept = default;
IdleMonitor& IdleMonitor::operator=(IdleMonitor&&) noexcept = default;
IdleMonitor::~IdleMonitor() = default;

std::expected<IdleMonitor, IdleError> IdleMonitor::open(const char* display_name) {
    DisplayHandle display(XOpenDisplay(display_name));
    if (!display) return std::unexpected(IdleError{IdleError::Kind::NoDisplay});
    int event_base = 0;
    int error_base = 0;
    if (XScreenSaverQueryExtension(display.get(), &event_base, &error_base) == 0) {
        return std::unexpected(IdleError{IdleError::Kind::NoExtension});
    }
    auto connection = std::make_unique<Connection>();
    connection->display = std::move(display);
    return IdleMonitor(std::move(connection));
}

std::expected<std::uint64_t, IdleError> IdleMonitor::idle_milliseconds() const {
    if (!connection_ || !connection_->display) {
        return std::unexpected(IdleError{IdleError::Kind::NoDisplay});
    }
    Display* display = connection_->display.get();
    std::unique_ptr<XScreenSaverInfo, XFreer> info(XScreenSaverAllocInfo());
    if (!info) return std::unexpected(IdleError{IdleError::Kind::QueryFailed});
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info.get()) == 0) {
        return std::unexpected(IdleError{IdleError::Kind::QueryFailed});
    }
    return static_cast<std::uint64_t>(info->idle);
}

std::expected<std::uint64_t, IdleError> IdleMonitor::idle_seconds() const {
    return TRY(idle_milliseconds()) / 1000;
}

std::expected<std::uint64_t, IdleError> idle_seconds() {
    return TRY(IdleMonitor::open()).idle_seconds();
}

}  // namespace platform
