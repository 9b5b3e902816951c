#pragma once
// A device the organization's server no longer knows.
#include "app/state.h"
#include "domain/enrollment.h"

namespace app {

// The server answered a request made for `asked` that this device is no
// longer enrolled: unless a re-enrollment has replaced that enrollment
// meanwhile, stops the running entry at now, sets the revoked flag, drops
// the pending preview and closes its window, and sends "status-changed".
// Leaves the client installed. Answers whether the device was revoked:
// false when the answer was about an enrollment that is gone.
bool mark_device_revoked(App& app, const domain::EnrollmentAskedFor& asked);

}  // namespace app
