// Which sessions count as Wayland's: the agent must never capture through
// the Xwayland such a session offers, whichever of the two variables says so.
#include "platform/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

void set_or_unset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

TEST(Session, IsWaylandsWhenEitherVariableSaysSo) {
    struct Case {
        std::optional<std::string> wayland_display;
        std::optional<std::string> session_type;
        bool wayland;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, false},
        {"wayland-0", std::nullopt, true},
        {"", std::nullopt, false},
        {std::nullopt, "wayland", true},
        {"", "wayland", true},
        {std::nullopt, "x11", false},
        {"", "x11", false},
        {"wayland-1", "x11", true},
        {std::nullopt, "tty", false},
    };
    for (const auto& c : cases) {
        set_or_unset("WAYLAND_DISPLAY", c.wayland_display);
        set_or_unset("XDG_SESSION_TYPE", c.session_type);
        EXPECT_EQ(platform::wayland_session(), c.wayland)
            << "WAYLAND_DISPLAY=" << c.wayland_display.value_or("(unset)")
            << " XDG_SESSION_TYPE=" << c.session_type.value_or("(unset)");
    }
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
}

}  // namespace
