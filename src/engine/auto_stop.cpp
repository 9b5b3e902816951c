#include "engine/auto_stop.h"

#include <algorithm>
#include <optional>

#include "engine/store_access.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/time_entries.h"

namespace engine {

namespace {

base::DateTime stop_moment(const domain::TimeEntry& running, base::DateTime moment) {
    return base::truncate_to_millis(std::max(running.started_at, moment));
}

}  // namespace

Result<bool> auto_stop_running_entry(Engine& engine, const std::string& entry_id,
                                     const domain::AutoStop& stop) {
    // The store lock stays held from the check to the record, so nothing can
    // start or stop the timer in between.
    {
        auto db = TRY(lock_store(engine));
        auto transaction = TRY(store::Transaction::begin_write(*db));
        const auto running = TRY(store::running_entry(*db));
        if (!running || running->id != entry_id) return false;
        // Samples still waiting for input belong to the idle spell itself.
        TRY(lock_engine_state(engine))->usage_tracker.pending.clear();
        TRY(close_entry_in(engine, *db, *running, stop.at));
        if (!store::record_auto_stop(*db, stop)) engine.activity_unsaved = true;
        TRY(transaction.commit());
    }
    TRY(forget_running_usage(engine));
    return true;
}

Result<bool> auto_stop_for_idle(Engine& engine, const domain::TimeEntry& running,
                                base::DateTime moment, std::uint32_t idle_minutes) {
    const domain::AutoStop stop{domain::AutoStopReason::Idle, stop_moment(running, moment),
                                idle_minutes};
    return auto_stop_running_entry(engine, running.id, stop);
}

Result<bool> auto_stop_for_sleep(Engine& engine, const domain::TimeEntry& running,
                                 base::DateTime moment) {
    const domain::AutoStop stop{domain::AutoStopReason::Sleep, stop_moment(running, moment),
                                std::nullopt};
    return auto_stop_running_entry(engine, running.id, stop);
}

Result<void> clear_auto_stop(Engine& engine) {
    auto db = TRY(lock_store(engine));
    TRY(store::clear_auto_stop(*db));
    return {};
}

}  // namespace engine
