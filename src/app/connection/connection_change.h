#pragma once
// The agent's connection to its organization's server as the status shows it.
#include "app/state.h"
#include "engine/engine_state.h"

namespace app {

// Stores the connection state, records its activity event when it differs
// from the latest one, and sends "status-changed" when it changed. Answers
// true only when the agent came back online from offline or
// server_unavailable (callers then wake the synchronisation loop).
bool set_connection_state(App& app, engine::Connection state);

}  // namespace app
