#pragma once
// Whether time entries wait for upload, as the totals and the
// synchronisation loop ask it.
#include "engine/engine.h"

namespace engine {

// Whether no time entry waits for upload.
[[nodiscard]] Result<bool> entries_all_synced(Engine& engine);
// Whether entries wait for upload, not counting the running entry's
// heartbeat changes while online (the next round sends those anyway).
[[nodiscard]] Result<bool> entries_waiting_upload(Engine& engine);

}  // namespace engine
