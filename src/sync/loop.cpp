#include "sync/loop.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/errors.h"
#include "engine/pending_entries.h"
#include "engine/store_access.h"
#include "store/activity_events.h"
#include "store/outbox.h"
#include "store/time_entries.h"
#include "sync/agent_config.h"
#include "sync/totals.h"

namespace synchro {
namespace {

using namespace std::chrono_literals;
using Kind = SyncOutcome::Kind;

constexpr std::array<std::chrono::seconds, 4> kOfflineBackOff = {15s, 30s, 30s, 30s};
constexpr std::array<std::chrono::seconds, 4> kServerBackOff = {15s, 30s, 60s, 120s};

constexpr std::chrono::milliseconds kOutboxRetention = std::chrono::hours(24 * 7);

// The failure code of a saved row a round had to pass over.
constexpr std::string_view kRowDamagedCode = "sync_row_damaged";

// The outbox clean-up: screenshots refused and captured more than seven days
// before `now`, and those of an entry rejected before its first
// acknowledgement that ended more than seven days before.
store::Result<void> prune_stale_outbox(store::Connection& db, base::DateTime now) {
    const std::int64_t bound = base::to_millis(now) - kOutboxRetention.count();
    return store::prune_outbox(db, bound);
}

std::string engine_text(const domain::StoreError& error) {
    return engine::EngineError(error).user_text();
}

}  // namespace

std::chrono::seconds LoopTiming::next_delay(const SyncOutcome& outcome) {
    switch (outcome.kind) {
        case Kind::Failed: {
            if (failures_ < std::numeric_limits<std::uint32_t>::max()) ++failures_;
            const auto& row = outcome.connection == engine::Connection::Offline ? kOfflineBackOff
                                                                                : kServerBackOff;
            return row[std::min<std::size_t>(failures_, row.size()) - 1];
        }
        case Kind::Finished:
            failures_ = 0;
            return 30s;
        case Kind::StoreFailed:
            failures_ = 0;
            return 120s;
        case Kind::DeviceRevoked:
            failures_ = 0;
            return 300s;
    }
    return 30s;
}

bool totals_due(const SyncHost::TotalsRequest& request, bool waited, base::MonoTime now) {
    if (!request.requested) return false;
    if (!request.last) return true;
    if (request.requested->week_start != request.last->window.week_start ||
        request.requested->month_start != request.last->window.month_start) {
        return true;
    }
    const std::chrono::seconds max_age = waited ? 0s : request.refresh_requested ? 30s : 300s;
    return now - request.last->at >= max_age;
}

void update_server_totals(engine::Engine& engine, SyncHost& host, const base::Clock& clock,
                          bool waited) {
    auto request = host.take_totals_request();
    if (!request || !totals_due(*request, waited, clock.monotonic())) return;

    // Totals are only worth fetching once the server holds every entry.
    auto synced = engine::entries_all_synced(engine);
    if (!synced) {
        host.set_problem(synced.error().user_text());
        host.request_totals_refresh();
        return;
    }
    if (!*synced) {
        host.request_totals_refresh();
        return;
    }
    auto client = host.current_client();
    if (!client) return;
    const engine::TotalsRange window = *request->requested;

    auto totals = fetch_server_totals(*client, window);
    bool ok = false;
    if (!totals) {
        const api::ApiError& error = totals.error();
        if (error.kind() == api::ApiError::Kind::Revoked) {
            host.mark_device_revoked(asked_for(*client));
        } else {
            const engine::Connection connection = api::connection_for_error(error);
            if (connection != engine::Connection::Online) host.set_connection_state(connection);
            host.report_failure("totals_unavailable");
        }
    } else {
        if (host.set_connection_state(engine::Connection::Online)) host.wake_sync();
        auto stored = [&]() -> engine::Result<void> {
            auto db = TRY(engine::lock_store(engine));
            // Entries changed meanwhile: the figure would count them twice.
            if (TRY(store::count_pending(*db)).entries != 0) return {};
            TRY(store_server_totals(*db, window, *totals));
            return {};
        }();
        ok = stored.has_value();
        if (!stored) host.set_problem(stored.error().user_text());
    }
    host.record_totals_fetch(SyncHost::LastFetch{clock.monotonic(), window, ok});
    host.emit_status_changed();
}

namespace {

// The "uploaded" event after a completed round: once after each stretch
// offline or with the server unavailable, at the first round that leaves
// nothing waiting. Failures only set the activity-not-saved flag.
void note_uploaded(engine::Engine& engine, base::DateTime at) {
    const auto check = [&]() -> std::expected<bool, bool> {
        auto db = engine::store_of(engine).lock();
        if (!db) return std::unexpected(false);
        auto counts = store::count_pending(**db);
        auto running = store::running_entry_unsynced(**db);
        if (!counts || !running) return std::unexpected(false);
        std::uint32_t entries = counts->entries;
        if (*running && entries > 0) --entries;
        if (entries != 0 || counts->screenshots != 0) return false;
        auto latest = store::latest_activity_code(
            **db, {domain::ActivityCode::Offline, domain::ActivityCode::ServerUnavailable,
                   domain::ActivityCode::Uploaded});
        if (!latest) return std::unexpected(false);
        return *latest == domain::ActivityCode::Offline ||
               *latest == domain::ActivityCode::ServerUnavailable;
    }();
    if (!check) {
        engine.activity_unsaved.exchange(true);
        return;
    }
    if (*check && !engine::record_activity_event(engine, domain::ActivityCode::Uploaded, at)) {
        engine.activity_unsaved.exchange(true);
    }
}

}  // namespace

SyncOutcome run_sync_iteration(engine::Engine& engine, SyncHost& host, const base::Clock& clock,
                               std::mutex& sync_lock, LoopMemory& memory) {
    {
        auto db = engine::store_of(engine).lock();
        if (!db) {
            host.set_problem(engine::EngineError::poisoned().user_text());
        } else if (auto pruned = prune_stale_outbox(**db, clock.now()); !pruned) {
            host.set_problem(engine_text(pruned.error()));
        }
    }

    auto client = host.current_client();
    if (!client) return SyncOutcome::finished();

    bool waited = false;
    if (auto waiting = engine::entries_waiting_upload(engine); waiting) {
        waited = *waiting;
    } else {
        host.set_problem(waiting.error().user_text());
    }

    RoundReport report;
    {
        std::lock_guard<std::mutex> round_lock(sync_lock);
        report = run_sync_round(engine, *client, host);
    }

    // A row the round passed over is reported once; it stays where it is.
    bool newly_damaged = false;
    for (const DamagedRow& row : report.damaged) {
        if (memory.reported_damage.emplace(row.table, row.rowid).second) {
            host.report_failure(kRowDamagedCode);
            newly_damaged = true;
        }
    }

    std::optional<std::string> problem;
    SyncOutcome outcome = SyncOutcome::finished();
    if (!report.answer) {
        problem = report.answer.error().user_text();
        outcome = SyncOutcome::store_failed();
    } else {
        switch (report.answer->kind) {
            case RoundResult::Kind::ApiFailure: {
                const api::ApiError& error = *report.answer->error;
                const engine::Connection connection = api::connection_for_error(error);
                host.set_connection_state(connection);
                problem = error.user_text();
                outcome = SyncOutcome::failed(connection);
                break;
            }
            case RoundResult::Kind::DeviceRevoked:
                // A round about an enrollment that a re-enrollment replaced
                // meanwhile says nothing of the new one, which syncs at once.
                if (host.mark_device_revoked(asked_for(*client))) {
                    outcome = SyncOutcome::device_revoked();
                }
                break;
            case RoundResult::Kind::Skipped:
                break;
            case RoundResult::Kind::Completed:
                host.set_connection_state(engine::Connection::Online);
                note_uploaded(engine, clock.now());
                update_server_totals(engine, host, clock, waited);
                break;
        }
    }
    if (!problem && newly_damaged) {
        problem = domain::StoreError::invalid_row().user_text();
    }
    host.set_problem(std::move(problem));
    return outcome;
}

void drive_sync_loop(const base::Clock& clock, Waiter& waiter,
                     const std::function<SyncOutcome()>& iteration,
                     const std::function<void()>& after_iteration,
                     const std::function<bool()>& stopping) {
    LoopTiming timing;
    base::MonoTime deadline = clock.monotonic() + kFirstDelay;
    for (;;) {
        waiter.wait_until(deadline);
        if (stopping()) return;
        const SyncOutcome outcome = iteration();
        const auto delay = timing.next_delay(outcome);
        after_iteration();
        if (stopping()) return;
        // The delay runs from the end of the iteration, not its start.
        deadline = clock.monotonic() + delay;
    }
}

}  // namespace synchro
