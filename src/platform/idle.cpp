#include "platform/idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>

#include <mutex>
#include <variant>

#include "base/try.h"
#include "handles/glib.h"
#include "platform/session.h"
#include "platform/x11_display.h"

namespace platform {

namespace {

struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

constexpr const char* kMutterBusName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMutterObject = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMutterInterface = "org.gnome.Mutter.IdleMonitor";
// A reading waits this long at most: Mutter answers within a millisecond,
// and the tick must not hang on a compositor that stalls.
constexpr int kMutterCallTimeoutMs = 500;

// The X server's screen-saver extension, one reading at a time (Xlib's
// connections are not for several threads at once).
struct XSource {
    DisplayHandle display;
    std::unique_ptr<std::mutex> mutex = std::make_unique<std::mutex>();
};

// Mutter's own counter of the time since the last input.
struct MutterSource {
    handles::GObjectPtr<GDBusConnection> bus;
};

// The compositor's idle events, kept by the connection's own thread.
struct WaylandSource {
    std::shared_ptr<const WaylandDesktop> desktop;
};

std::expected<std::uint64_t, IdleError> read_x(const XSource& x) {
    if (!x.display) return std::unexpected(IdleError{IdleError::Kind::NoDisplay});
    const std::lock_guard lock(*x.mutex);
    Display* display = x.display.get();
    std::unique_ptr<XScreenSaverInfo, XFreer> info(XScreenSaverAllocInfo());
    if (!info) return std::unexpected(IdleError{IdleError::Kind::QueryFailed});
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info.get()) == 0) {
        return std::unexpected(IdleError{IdleError::Kind::QueryFailed});
    }
    return static_cast<std::uint64_t>(info->idle);
}

std::expected<std::uint64_t, IdleError> read_mutter(const MutterSource& mutter) {
    handles::ErrorSlot error;
    GVariant* raw = g_dbus_connection_call_sync(
        mutter.bus.get(), kMutterBusName, kMutterObject, kMutterInterface, "GetIdletime", nullptr,
        G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kMutterCallTimeoutMs, nullptr,
        error.out());
    if (raw == nullptr) return std::unexpected(IdleError{IdleError::Kind::SessionFailed});
    const handles::GVariantPtr reply(raw);
    guint64 milliseconds = 0;
    g_variant_get(reply.get(), "(t)", &milliseconds);
    return static_cast<std::uint64_t>(milliseconds);
}

std::expected<std::uint64_t, IdleError> read_wayland(const WaylandSource& wayland) {
    auto milliseconds = wayland.desktop->idle_milliseconds();
    if (!milliseconds) return std::unexpected(IdleError{IdleError::Kind::SessionFailed});
    return *milliseconds;
}

}  // namespace

struct IdleMonitor::Connection {
    IdleSource source = IdleSource::XScreenSaver;
    std::variant<XSource, MutterSource, WaylandSource> reader;
};

std::string IdleError::user_text() const {
    switch (kind) {
        case Kind::NoDisplay:
            return "the X display could not be opened";
        case Kind::NoExtension:
            return "the X server has no screen-saver extension";
        case Kind::QueryFailed:
            return "the X server did not report the idle time";
        case Kind::NoSessionSource:
            return "neither the Wayland compositor nor Mutter reports the idle time";
        case Kind::SessionFailed:
            return "the Wayland compositor did not report the idle time";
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
    connection->reader = XSource{.display = std::move(display)};
    return IdleMonitor(std::move(connection));
}

std::expected<IdleMonitor, IdleError> IdleMonitor::open_mutter() {
    handles::ErrorSlot error;
    auto bus = handles::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return std::unexpected(IdleError{IdleError::Kind::NoSessionSource});
    MutterSource mutter{.bus = std::move(bus)};
    // Asked once now: a bus without Mutter on it answers no source at all.
    if (!read_mutter(mutter)) return std::unexpected(IdleError{IdleError::Kind::NoSessionSource});
    auto connection = std::make_unique<Connection>();
    connection->source = IdleSource::MutterIdleMonitor;
    connection->reader = std::move(mutter);
    return IdleMonitor(std::move(connection));
}

std::expected<IdleMonitor, IdleError> IdleMonitor::open_for_session(
    std::shared_ptr<const WaylandDesktop> desktop) {
    if (!wayland_session()) return open();
    if (desktop && desktop->idle_protocol() != WaylandIdleProtocol::NotOffered) {
        auto connection = std::make_unique<Connection>();
        connection->source = desktop->idle_protocol() == WaylandIdleProtocol::ExtIdleNotify
                                 ? IdleSource::ExtIdleNotify
                                 : IdleSource::KdeIdle;
        connection->reader = WaylandSource{.desktop = std::move(desktop)};
        return IdleMonitor(std::move(connection));
    }
    return open_mutter();
}

std::expected<std::uint64_t, IdleError> IdleMonitor::idle_milliseconds() const {
    if (!connection_) return std::unexpected(IdleError{IdleError::Kind::NoDisplay});
    return std::visit(
        [](const auto& reader) -> std::expected<std::uint64_t, IdleError> {
            using Reader = std::decay_t<decltype(reader)>;
            if constexpr (std::is_same_v<Reader, XSource>) {
                return read_x(reader);
            } else if constexpr (std::is_same_v<Reader, MutterSource>) {
                return read_mutter(reader);
            } else {
                return read_wayland(reader);
            }
        },
        connection_->reader);
}

std::expected<std::uint64_t, IdleError> IdleMonitor::idle_seconds() const {
    return TRY(idle_milliseconds()) / 1000;
}

IdleSource IdleMonitor::source() const {
    return connection_ ? connection_->source : IdleSource::XScreenSaver;
}

std::expected<std::uint64_t, IdleError> idle_seconds() {
    return TRY(IdleMonitor::open()).idle_seconds();
}

}  // namespace platform
