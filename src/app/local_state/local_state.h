#pragma once
// The local-state load: the enrollment, the device token from the keyring
// and the agent API client built from them; and the report of the state
// problem that keeps the agent from being usable.
#include <optional>

#include "app/state.h"
#include "domain/state_problem.h"
#include "engine/engine.h"

namespace app {

// Reads the enrollment and the device token and installs the client, or
// records why it cannot: credential_missing (the running entry is stopped
// first), keychain_unavailable or client_unavailable. Not enrolled: nothing
// changes. Fails with the enrollment's EngineError, a failure to stop the
// running entry, or Poisoned. Blocks on the keyring: call it from setup or a
// task thread.
[[nodiscard]] engine::Result<void> load_local_state(App& app);

// Logs the current state problem's name as a failure code, when there is
// one, and returns it.
[[nodiscard]] engine::Result<std::optional<domain::StateProblem>> report_state_problem(App& app);

// The store work of retry_local_state: reopens the store after
// database_unavailable, loads the local state again after
// keychain_unavailable or client_unavailable, nothing otherwise.
[[nodiscard]] engine::Result<void> reopen_local_store(App& app);

// The retry's follow-up task: refresh_agent_config, then emit_status_changed.
void run_retry_followup(App& app);

}  // namespace app
