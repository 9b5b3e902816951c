#pragma once
// The tick's screenshot step: when a screenshot is due, capture every
// monitor on a worker of the runtime, seal it, queue it in the outbox behind
// the review hold, and show it in the preview window until the member
// decides or the hold runs out.
#include <string>

#include "app/state.h"

namespace app {

// Blocks the tick until the step is done. Does nothing while the session
// cannot be captured, an update installs, the organization key changed or
// the computer is not enrolled. Failures become the problem text; a queued
// screenshot is announced with a notification.
void run_screenshot_step(App& app, const std::string& entry_id);

}  // namespace app
