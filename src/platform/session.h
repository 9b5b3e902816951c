#pragma once
// Which kind of desktop session the agent runs in.

namespace platform {

// Whether the session is a Wayland one: WAYLAND_DISPLAY is set and not
// empty, or XDG_SESSION_TYPE is "wayland". An X display such a session
// offers is Xwayland, which sees only the X programs: the agent then takes
// neither screenshots nor idle time nor the application in front from X.
[[nodiscard]] bool wayland_session();

}  // namespace platform
