#pragma once
// The owner of an Xlib connection the platform code opened for itself. Only
// for platform/ sources that speak X.
#include <X11/Xlib.h>

#include <memory>

#include "platform/x11_errors.h"

namespace platform {

// Stops keeping the connection's errors before closing it, so that the
// error handler never looks for a connection that is gone. A connection
// whose errors were never watched is simply closed.
struct DisplayCloser {
    void operator()(Display* display) const {
        unwatch_x_errors(display);
        XCloseDisplay(display);
    }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

}  // namespace platform
