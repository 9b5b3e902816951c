// The platform's sources in a real GNOME Mutter 43 session with Xwayland
// (support/mutter_run.sh): never a screenshot through Xwayland; Mutter
// offers neither idle protocol nor a toplevel list, so the idle time comes
// from its IdleMonitor on the session bus. A key pressed through Mutter's
// RemoteDesktop stands in for the member's hands; Mutter counts idle time on
// its own clock, so growth is waited for with a deadline.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <array>
#include <string>

#include "handles/glib.h"
#include "platform/idle.h"
#include "platform/wayland_desktop.h"
#include "support/compositor.h"
#include "support/fake_clock.h"
#include "xwayland_check.h"

namespace {

using namespace std::chrono_literals;
using platform::IdleMonitor;
using support::poll_until;

// A RemoteDesktop session, which lives as long as the bus connection that
// made it: one connection makes it, starts it and presses the keys.
class RemoteKeyboard {
  public:
    RemoteKeyboard()
        : bus_(handles::GObjectPtr<GDBusConnection>::adopt(
              g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))) {
        const auto created = call("/org/gnome/Mutter/RemoteDesktop",
                                  "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr);
        if (!created) return;
        const gchar* path = nullptr;
        g_variant_get(created.get(), "(&o)", &path);
        session_ = path;
        ready_ = call(session_, kSession, "Start", nullptr) != nullptr;
    }
    RemoteKeyboard(const RemoteKeyboard&) = delete;
    RemoteKeyboard& operator=(const RemoteKeyboard&) = delete;
    ~RemoteKeyboard() {
        if (ready_) (void)call(session_, kSession, "Stop", nullptr);
    }
    [[nodiscard]] bool ready() const { return ready_; }
    bool tap(std::uint32_t keycode) {
        for (const gboolean pressed : std::array<gboolean, 2>{TRUE, FALSE}) {
            if (!call(session_, kSession, "NotifyKeyboardKeycode",
                      g_variant_new("(ub)", keycode, pressed))) {
                return false;
            }
        }
        return true;
    }

  private:
    static constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
    handles::GVariantPtr call(const std::string& path, const char* interface, const char* method,
                              GVariant* arguments) {
        if (!bus_) return nullptr;
        return handles::GVariantPtr(g_dbus_connection_call_sync(
            bus_.get(), "org.gnome.Mutter.RemoteDesktop", path.c_str(), interface, method,
            arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    }

    handles::GObjectPtr<GDBusConnection> bus_;
    std::string session_;
    bool ready_ = false;
};

std::uint64_t idle_ms(const IdleMonitor& monitor) {
    auto ms = monitor.idle_milliseconds();
    EXPECT_TRUE(ms) << ms.error().user_text();
    return ms.value_or(0);
}

TEST(MutterSession, XwaylandAnswersButNothingIsEverCapturedThroughIt) {
    platform_test::expect_xwayland_answers_but_is_never_captured();
}

TEST(MutterSession, WithoutAnIdleProtocolTheIdleTimeComesFromMuttersIdleMonitor) {
    support::FakeClock clock;
    auto desktop = platform::WaylandDesktop::connect(clock);
    ASSERT_TRUE(desktop) << desktop.error().user_text();
    EXPECT_EQ((*desktop)->idle_protocol(), platform::WaylandIdleProtocol::NotOffered);
    EXPECT_FALSE((*desktop)->lists_toplevels());
    EXPECT_EQ((*desktop)->activated_app_id(), std::nullopt);
    const std::shared_ptr<const platform::WaylandDesktop> shared = std::move(*desktop);
    auto monitor = IdleMonitor::open_for_session(shared);
    ASSERT_TRUE(monitor) << monitor.error().user_text();
    EXPECT_EQ(monitor->source(), platform::IdleSource::MutterIdleMonitor);
}

TEST(MutterIdle, TheIdleTimeGrowsWhileUntouchedAndDropsAfterAKeyPress) {
    auto opened = IdleMonitor::open_for_session(nullptr);
    ASSERT_TRUE(opened) << opened.error().user_text();
    const IdleMonitor& monitor = *opened;
    RemoteKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready());

    ASSERT_TRUE(keyboard.tap(KEY_A));
    ASSERT_TRUE(poll_until([&] { return idle_ms(monitor) < 500; }));
    EXPECT_TRUE(poll_until([&] { return idle_ms(monitor) >= 1200; }));
    EXPECT_GE(monitor.idle_seconds().value_or(0), 1u);

    ASSERT_TRUE(keyboard.tap(KEY_A));
    EXPECT_TRUE(poll_until([&] { return idle_ms(monitor) < 500; }));
    EXPECT_EQ(monitor.idle_seconds().value_or(99), 0u);
}

}  // namespace
