#include "platform/wayland_desktop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "base/ascii.h"
#include "base/unique_fd.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/x11_foreground.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform {

namespace {

template <class T, void (*Destroy)(T*)>
struct ProxyDestroyer {
    void operator()(T* proxy) const { Destroy(proxy); }
};
// One client-side object of the connection, destroyed (with its destructor
// request, where the protocol has one) before the connection closes.
template <class T, void (*Destroy)(T*)>
using Proxy = std::unique_ptr<T, ProxyDestroyer<T, Destroy>>;

using DisplayPtr = Proxy<wl_display, wl_display_disconnect>;
using RegistryPtr = Proxy<wl_registry, wl_registry_destroy>;
using SeatPtr = Proxy<wl_seat, wl_seat_destroy>;
using ExtNotifierPtr = Proxy<ext_idle_notifier_v1, ext_idle_notifier_v1_destroy>;
using ExtNotificationPtr = Proxy<ext_idle_notification_v1, ext_idle_notification_v1_destroy>;
using KdeIdlePtr = Proxy<org_kde_kwin_idle, org_kde_kwin_idle_destroy>;
using KdeTimeoutPtr = Proxy<org_kde_kwin_idle_timeout, org_kde_kwin_idle_timeout_release>;
using ToplevelManagerPtr =
    Proxy<zwlr_foreign_toplevel_manager_v1, zwlr_foreign_toplevel_manager_v1_destroy>;
using ToplevelPtr = Proxy<zwlr_foreign_toplevel_handle_v1, zwlr_foreign_toplevel_handle_v1_destroy>;

// A global the compositor offers: its name in the registry and version.
struct Global {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

// The protocol versions the agent speaks.
constexpr std::uint32_t kSeatVersion = 1;
constexpr std::uint32_t kIdleVersion = 1;
constexpr std::uint32_t kToplevelManagerVersion = 3;

// One toplevel window as its events describe it; what arrives before a
// done event is pending until then.
struct Toplevel {
    ToplevelPtr handle;
    std::string app_id;
    bool activated = false;
    std::string pending_app_id;
    bool pending_activated = false;
    // When it was last activated, to tell the latest of several activated
    // windows (one per seat) apart.
    std::uint64_t activated_turn = 0;
};

}  // namespace

struct WaylandDesktop::Connection {
    Connection(const base::Clock& idle_clock, std::chrono::milliseconds timeout)
        : clock(idle_clock), idle_timeout(timeout) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // The thread goes first: the objects below are the thread's to use
    // until it has ended, and only then destroyed.
    ~Connection() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            (void)!write(stop.get(), &one, sizeof one);
            thread.join();
        }
    }

    void mark_lost() {
        const std::lock_guard lock(mutex);
        lost = true;
    }
    // What the toplevels now say, for the readers.
    void publish_activated();

    const base::Clock& clock;
    const std::chrono::milliseconds idle_timeout;
    WaylandIdleProtocol protocol = WaylandIdleProtocol::NotOffered;

    // Declared in the order of creation, destroyed in reverse: the display
    // last.
    DisplayPtr display;
    RegistryPtr registry;
    std::optional<Global> seat_global, ext_global, kde_global, toplevels_global;
    SeatPtr seat;
    ExtNotifierPtr ext_notifier;
    ExtNotificationPtr ext_notification;
    KdeIdlePtr kde_idle;
    KdeTimeoutPtr kde_timeout;
    ToplevelManagerPtr toplevel_manager;
    // Touched only by the thread that dispatches.
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels;
    std::uint64_t activation_turns = 0;

    // What the events said, for readings from any thread.
    mutable std::mutex mutex;
    std::optional<base::MonoTime> idle_since;
    std::optional<std::string> activated_app_id;
    bool lost = false;

    // The stop request of the dispatching thread.
    base::UniqueFd stop{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::thread thread;
};

namespace {

using Connection = WaylandDesktop::Connection;

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
               std::uint32_t version) {
    auto& c = *static_cast<Connection*>(data);
    const std::string_view id(interface);
    const Global global{name, version};
    if (id == wl_seat_interface.name && !c.seat_global) {
        c.seat_global = global;
    } else if (id == ext_idle_notifier_v1_interface.name) {
        c.ext_global = global;
    } else if (id == org_kde_kwin_idle_interface.name) {
        c.kde_global = global;
    } else if (id == zwlr_foreign_toplevel_manager_v1_interface.name) {
        c.toplevels_global = global;
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

void went_idle(Connection& c) {
    const std::lock_guard lock(c.mutex);
    c.idle_since = c.clock.monotonic();
}
void came_back(Connection& c) {
    const std::lock_guard lock(c.mutex);
    c.idle_since.reset();
}

void on_ext_idled(void* data, ext_idle_notification_v1*) {
    went_idle(*static_cast<Connection*>(data));
}
void on_ext_resumed(void* data, ext_idle_notification_v1*) {
    came_back(*static_cast<Connection*>(data));
}
constexpr ext_idle_notification_v1_listener kExtIdleListener{on_ext_idled, on_ext_resumed};

void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) {
    went_idle(*static_cast<Connection*>(data));
}
void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) {
    came_back(*static_cast<Connection*>(data));
}
constexpr org_kde_kwin_idle_timeout_listener kKdeIdleListener{on_kde_idle, on_kde_resumed};

Toplevel* toplevel_of(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto& c = *static_cast<Connection*>(data);
    const auto found = c.toplevels.find(handle);
    return found == c.toplevels.end() ? nullptr : &found->second;
}

void on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* app_id) {
    if (Toplevel* t = toplevel_of(data, handle)) t->pending_app_id = app_id;
}
void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state) {
    Toplevel* t = toplevel_of(data, handle);
    if (t == nullptr) return;
    const std::span states(static_cast<const std::uint32_t*>(state->data),
                           state->size / sizeof(std::uint32_t));
    t->pending_activated =
        std::ranges::find(states, std::uint32_t{ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED}) !=
        states.end();
}
void on_done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto& c = *static_cast<Connection*>(data);
    Toplevel* t = toplevel_of(data, handle);
    if (t == nullptr) return;
    if (t->pending_activated && !t->activated) t->activated_turn = ++c.activation_turns;
    t->activated = t->pending_activated;
    t->app_id = t->pending_app_id;
    c.publish_activated();
}
void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto& c = *static_cast<Connection*>(data);
    c.toplevels.erase(handle);  // its destructor request goes out with the next flush
    c.publish_activated();
}
void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{
    on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed, on_parent};

void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                 zwlr_foreign_toplevel_handle_v1* handle) {
    auto& c = *static_cast<Connection*>(data);
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, &c);
    Toplevel toplevel;
    toplevel.handle.reset(handle);
    c.toplevels.emplace(handle, std::move(toplevel));
}
void on_finished(void*, zwlr_foreign_toplevel_manager_v1*) {}
constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{on_toplevel, on_finished};

template <class T>
T* bind(const Connection& c, const Global& global, const wl_interface& interface,
        std::uint32_t version) {
    return static_cast<T*>(wl_registry_bind(c.registry.get(), global.name, &interface,
                                            std::min(global.version, version)));
}

// Asks for the idle notification of the best protocol offered.
void ask_for_idle(Connection& c) {
    if (!c.seat) return;
    const auto timeout = static_cast<std::uint32_t>(c.idle_timeout.count());
    if (c.ext_global) {
        c.ext_notifier.reset(bind<ext_idle_notifier_v1>(
            c, *c.ext_global, ext_idle_notifier_v1_interface, kIdleVersion));
        c.ext_notification.reset(ext_idle_notifier_v1_get_idle_notification(c.ext_notifier.get(),
                                                                            timeout, c.seat.get()));
        ext_idle_notification_v1_add_listener(c.ext_notification.get(), &kExtIdleListener, &c);
        c.protocol = WaylandIdleProtocol::ExtIdleNotify;
    } else if (c.kde_global) {
        c.kde_idle.reset(
            bind<org_kde_kwin_idle>(c, *c.kde_global, org_kde_kwin_idle_interface, kIdleVersion));
        c.kde_timeout.reset(
            org_kde_kwin_idle_get_idle_timeout(c.kde_idle.get(), c.seat.get(), timeout));
        org_kde_kwin_idle_timeout_add_listener(c.kde_timeout.get(), &kKdeIdleListener, &c);
        c.protocol = WaylandIdleProtocol::KdeIdle;
    }
}

// Serves the compositor's events until the stop request or a failure of the
// connection. Reading and dispatching are two steps, so that the wait for
// the socket can also wait for the stop request.
void serve(Connection& c) {
    wl_display* display = c.display.get();
    std::array<pollfd, 2> fds{pollfd{wl_display_get_fd(display), POLLIN, 0},
                              pollfd{c.stop.get(), POLLIN, 0}};
    for (;;) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return c.mark_lost();
        }
        // Destructor requests of closed toplevels wait in the buffer.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return c.mark_lost();
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR) continue;
            return c.mark_lost();
        }
        if (fds[1].revents != 0) {
            wl_display_cancel_read(display);
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) return c.mark_lost();
        } else {
            wl_display_cancel_read(display);
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return c.mark_lost();
        }
        if (wl_display_dispatch_pending(display) < 0) return c.mark_lost();
    }
}

}  // namespace

void WaylandDesktop::Connection::publish_activated() {
    const Toplevel* latest = nullptr;
    for (const auto& [handle, toplevel] : toplevels) {
        if (toplevel.activated &&
            (latest == nullptr || toplevel.activated_turn > latest->activated_turn))
            latest = &toplevel;
    }
    const std::lock_guard lock(mutex);
    if (latest != nullptr && !latest->app_id.empty()) {
        activated_app_id = latest->app_id;
    } else {
        activated_app_id.reset();
    }
}

std::string WaylandError::user_text() const {
    switch (kind) {
        case Kind::NoCompositor:
            return "no Wayland compositor answers";
        case Kind::NoIdleProtocol:
            return "the Wayland compositor offers no idle notifications";
        case Kind::Lost:
            break;
    }
    return "the connection to the Wayland compositor was lost";
}

WaylandDesktop::WaylandDesktop(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
WaylandDesktop::~WaylandDesktop() = default;

std::expected<std::unique_ptr<WaylandDesktop>, WaylandError> WaylandDesktop::connect(
    const base::Clock& clock, const char* display_name, std::chrono::milliseconds idle_timeout) {
    auto c = std::make_unique<Connection>(clock, idle_timeout);
    const auto lost = [] { return std::unexpected(WaylandError{WaylandError::Kind::Lost}); };
    // Without its stop request the thread could never be ended.
    if (!c->stop) return lost();
    c->display.reset(wl_display_connect(display_name));
    if (!c->display) return std::unexpected(WaylandError{WaylandError::Kind::NoCompositor});

    // Everything is asked for on this thread, before the dispatching one
    // starts: an event can then never reach an object that has no listener
    // yet.
    c->registry.reset(wl_display_get_registry(c->display.get()));
    wl_registry_add_listener(c->registry.get(), &kRegistryListener, c.get());
    if (wl_display_roundtrip(c->display.get()) < 0) return lost();
    if (c->seat_global) {
        c->seat.reset(bind<wl_seat>(*c, *c->seat_global, wl_seat_interface, kSeatVersion));
    }
    ask_for_idle(*c);
    if (c->toplevels_global) {
        c->toplevel_manager.reset(bind<zwlr_foreign_toplevel_manager_v1>(
            *c, *c->toplevels_global, zwlr_foreign_toplevel_manager_v1_interface,
            kToplevelManagerVersion));
        zwlr_foreign_toplevel_manager_v1_add_listener(c->toplevel_manager.get(), &kManagerListener,
                                                      c.get());
    }
    // The first round trip brings the toplevels, the second what each says.
    for (int round = 0; round < 2; ++round) {
        if (wl_display_roundtrip(c->display.get()) < 0) return lost();
    }
    Connection& served = *c;
    c->thread = std::thread([&served] { serve(served); });
    return std::unique_ptr<WaylandDesktop>(new WaylandDesktop(std::move(c)));
}

WaylandIdleProtocol WaylandDesktop::idle_protocol() const { return connection_->protocol; }

bool WaylandDesktop::lists_toplevels() const { return connection_->toplevel_manager != nullptr; }

std::expected<std::uint64_t, WaylandError> WaylandDesktop::idle_milliseconds() const {
    const Connection& c = *connection_;
    if (c.protocol == WaylandIdleProtocol::NotOffered) {
        return std::unexpected(WaylandError{WaylandError::Kind::NoIdleProtocol});
    }
    const std::lock_guard lock(c.mutex);
    if (c.lost) return std::unexpected(WaylandError{WaylandError::Kind::Lost});
    if (!c.idle_since) return 0;
    const base::MonoTime now = c.clock.monotonic();
    const auto since = now > *c.idle_since ? now - *c.idle_since : base::MonoTime::duration{};
    return static_cast<std::uint64_t>(
        (c.idle_timeout + std::chrono::duration_cast<std::chrono::milliseconds>(since)).count());
}

std::optional<std::string> WaylandDesktop::activated_app_id() const {
    const Connection& c = *connection_;
    const std::lock_guard lock(c.mutex);
    if (c.lost) return std::nullopt;
    return c.activated_app_id;
}

std::optional<std::string> front_app_name(const WaylandDesktop& desktop,
                                          std::string_view own_app_id) {
    auto app_id = desktop.activated_app_id();
    if (!app_id || base::equal_ignoring_case(*app_id, own_app_id)) return std::nullopt;
    if (auto name = cached_desktop_entry_name(*app_id, *app_id)) return name;
    return app_id;
}

}  // namespace platform
