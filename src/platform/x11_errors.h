#pragma once
// Xlib reports protocol errors to one process-wide handler, and its default
// one ends the process. Ours is installed once and keeps the errors of the
// connections the platform code opened for itself, for the code that made
// the request; errors of any other connection (GTK's) go on to the handler
// that was there before. Only for platform/ sources that speak X.
#include <X11/Xlib.h>

namespace platform {

// From now until unwatch_x_errors, the connection's errors are kept.
void watch_x_errors(Display* display);
void unwatch_x_errors(Display* display);
// Waits for the server to have handled every request so far and gives the
// first error code it reported since the last call (0 when none).
int take_x_error(Display* display);

}  // namespace platform
