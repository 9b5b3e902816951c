#pragma once
// Where the idle time and the application in front come from in this
// session, chosen once at start.
#include <optional>

#include "app/state.h"
#include "platform/idle.h"

namespace app {

// The log line of a start whose session offers no idle time: the timer then
// never pauses for idleness, and the log says so once.
inline constexpr const char* kIdleUnavailable = "idle_unavailable";

// Opens the session's sources into AppState's capture state, before the
// loops that read them start:
//   - an X11 session keeps the X server's: the screen-saver extension for
//     the idle time, reopened after a failed reading as the X server may
//     come back, and the active X window;
//   - a Wayland session connects to the compositor and takes the idle time
//     from its idle protocol or else from Mutter (platform/idle.h), and the
//     application in front from its toplevel list; a compositor without one
//     leaves the application in front unknown and app usage "unavailable",
//     as Xwayland sees only X programs.
// Logs kIdleUnavailable when no idle source answers.
void open_desktop_sources(App& app);

// The X server's idle time over one connection kept for the reader's life:
// `first` when given, else one opened at the first reading, and opened
// again after a failed reading. The same reader may serve several threads.
[[nodiscard]] IdleSecondsReader x11_idle_reader(
    std::optional<platform::IdleMonitor> first = std::nullopt);

}  // namespace app
