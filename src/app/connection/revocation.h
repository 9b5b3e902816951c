#pragma once
// A device the organization's server no longer knows.
#include "app/state.h"

namespace app {

// The server answered that this device is no longer enrolled: stops the
// running entry at now, sets the revoked flag, drops the pending preview and
// closes its window, sends "status-changed". Leaves the client installed.
void mark_device_revoked(App& app);

}  // namespace app
