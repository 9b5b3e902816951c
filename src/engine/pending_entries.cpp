#include "engine/pending_entries.h"

#include "engine/store_access.h"
#include "store/time_entries.h"

namespace engine {

Result<bool> entries_all_synced(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::count_pending(*db)).entries == 0;
}

Result<bool> entries_waiting_upload(Engine& engine) {
    std::uint32_t waiting = 0;
    bool running_changed = false;
    {
        auto db = TRY(lock_store(engine));
        waiting = TRY(store::count_pending(*db)).entries;
        running_changed = TRY(store::running_entry_unsynced(*db));
    }
    auto state = TRY(lock_engine_state(engine));
    if (state->connection_state == Connection::Online && running_changed && waiting > 0) {
        --waiting;
    }
    return waiting > 0;
}

}  // namespace engine
