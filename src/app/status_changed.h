#pragma once
// "status-changed", the event that tells every window to read the status
// again, with what goes out with it.
#include "app/state.h"

namespace app {

// Logs a pending "activity_not_saved", makes the tray item follow the timer
// (on the main thread) and sends "status-changed" to every window. Never
// fails towards its caller; callable from any thread.
void emit_status_changed(App& app);

}  // namespace app
