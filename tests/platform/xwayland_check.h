#pragma once
// What every Wayland session with Xwayland must show, whichever compositor
// runs it.
#include <gtest/gtest.h>

#include "platform/session.h"
#include "platform/x11_monitors.h"

namespace platform_test {

// Xwayland opens and lists its monitor, so a check of the X display alone
// would call the session capturable and capture black pictures; the
// session is taken for what it is instead.
inline void expect_xwayland_answers_but_is_never_captured() {
    EXPECT_TRUE(platform::wayland_session());
    auto xwayland = platform::X11MonitorSource::open();
    ASSERT_TRUE(xwayland);
    auto monitors = xwayland->list_monitors();
    ASSERT_TRUE(monitors);
    EXPECT_FALSE(monitors->empty());
    EXPECT_EQ(platform::screen_capture_access(), platform::ScreenAccess::WaylandWithoutX);
}

}  // namespace platform_test
