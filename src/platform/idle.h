#pragma once
// How long the member has not touched keyboard or mouse: in an X11 session
// as the X server's screen-saver extension counts it; in a Wayland session
// as the compositor tells it (platform/wayland_desktop.h), or, where the
// compositor has no idle protocol, as GNOME's Mutter counts it on the
// session bus.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/wayland_desktop.h"

namespace platform {

// Where the idle time comes from, in the order a Wayland session tries
// them; XScreenSaver is the X11 session's.
enum class IdleSource {
    ExtIdleNotify,      // the compositor's ext_idle_notifier_v1
    KdeIdle,            // the compositor's org_kde_kwin_idle
    MutterIdleMonitor,  // org.gnome.Mutter.IdleMonitor on the session bus
    XScreenSaver,       // the X server's MIT-SCREEN-SAVER extension
};
// Why the idle time could not be read; user_text() is for logs and tests.
struct IdleError {
    enum class Kind {
        NoDisplay,        // no X server could be reached
        NoExtension,      // the server lacks the screen-saver extension
        QueryFailed,      // the server refused the query
        NoSessionSource,  // a Wayland session where neither the compositor
                          // nor Mutter tells the idle time
        SessionFailed,    // the compositor or Mutter stopped answering
    };
    Kind kind = Kind::QueryFailed;
    [[nodiscard]] std::string user_text() const;
};

// One source of the idle time, kept open between readings so that a
// reading every few seconds costs one round trip (X, D-Bus) or none (the
// compositor's events) and not a new connection. Readings may come from
// several threads.
class IdleMonitor {
  public:
    // Connects to the display named by DISPLAY (or `display_name` when given)
    // and checks that the server offers the screen-saver extension.
    [[nodiscard]] static std::expected<IdleMonitor, IdleError> open(
        const char* display_name = nullptr);
    // The source of this session (platform/session.h), chosen once: in a
    // Wayland session the compositor's idle notifications where `desktop`
    // (a connection to it, or null) has them, else Mutter's IdleMonitor
    // when it answers on the session bus, else NoSessionSource; never X,
    // whose Xwayland sees only X programs. In an X11 session, open().
    [[nodiscard]] static std::expected<IdleMonitor, IdleError> open_for_session(
        std::shared_ptr<const WaylandDesktop> desktop);
    // Mutter's IdleMonitor on the session bus, when it answers.
    [[nodiscard]] static std::expected<IdleMonitor, IdleError> open_mutter();

    IdleMonitor(IdleMonitor&&) noexcept;
    IdleMonitor& operator=(IdleMonitor&&) noexcept;
    ~IdleMonitor();

    // The whole seconds since the last keyboard or mouse input, the
    // remainder of a second dropped.
    [[nodiscard]] std::expected<std::uint64_t, IdleError> idle_seconds() const;
    // The same in the source's own milliseconds.
    [[nodiscard]] std::expected<std::uint64_t, IdleError> idle_milliseconds() const;

    [[nodiscard]] IdleSource source() const;

  private:
    struct Connection;
    explicit IdleMonitor(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

// A reading on a connection of its own, for callers that read rarely.
[[nodiscard]] std::expected<std::uint64_t, IdleError> idle_seconds();

}  // namespace platform
