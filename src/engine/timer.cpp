#include "engine/timer.h"

#include <algorithm>

#include "base/utf8.h"
#include "base/uuid.h"
#include "engine/app_usage_summary.h"
#include "engine/store_access.h"
#include "store/activity_events.h"
#include "store/breaks.h"
#include "store/enrollment.h"
#include "store/time_entries.h"

namespace engine {

namespace {

constexpr std::size_t kNoteLimit = 500;

}  // namespace

std::optional<std::string> note_for_new_entry(std::string_view draft) {
    const std::string_view note = base::trim_white_space(draft);
    if (note.empty()) return std::nullopt;
    return std::string(base::utf8_prefix(note, kNoteLimit));
}

Result<schedule::CaptureSchedule> capture_schedule(Engine& engine) {
    const auto enrollment = TRY(load_enrollment(engine));
    if (!enrollment) return schedule::CaptureSchedule{schedule::Off{}};
    return schedule::capture_schedule_from_template(enrollment->capture_template);
}

Result<void> end_open_break(store::Connection& db, base::DateTime at) {
    if (const auto open = TRY(store::query_open_break(db))) {
        TRY(store::end_break(db, open->stored_id, at));
    }
    return {};
}

namespace {

Result<bool> stop_is_held(Engine& engine) {
    return TRY(lock_engine_state(engine))->held_stop.has_value();
}

// The stop held in memory for this entry, if any.
Result<std::optional<HeldStop>> held_stop_for(Engine& engine, const domain::TimeEntry& running) {
    auto state = TRY(lock_engine_state(engine));
    if (state->held_stop && state->held_stop->entry_id == running.stored_id) {
        return state->held_stop;
    }
    return std::optional<HeldStop>{};
}

}  // namespace

Result<std::optional<domain::TimeEntry>> close_running_entry_in(Engine& engine,
                                                                store::Connection& db,
                                                                base::DateTime at) {
    auto running = TRY(store::running_entry(db));
    if (!running) return running;
    // A stop the member asked for earlier keeps its own moment and event,
    // whoever finally writes it.
    if (const auto held = TRY(held_stop_for(engine, *running))) {
        at = std::min(at, held->at);
        if (held->event &&
            !store::insert_activity_event(db, {held->at, *held->event, std::nullopt})) {
            engine.activity_unsaved = true;
        }
    }
    TRY(close_entry_in(engine, db, *running, at));
    return running;
}

namespace {

// The start inside one write transaction: every row it needs is read once,
// and the entry, the ended break, the cleared automatic stop and the
// activity event are committed together. Answers whether it started an
// entry; nothing is written while one runs.
Result<bool> start_entry(Engine& engine, base::DateTime now, base::Random& random,
                         std::optional<domain::ActivityCode> event) {
    using domain::StateProblem;
    const auto problem = TRY(state_problem(engine));
    if (problem && *problem != StateProblem::KeychainUnavailable &&
        *problem != StateProblem::ClientUnavailable) {
        return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
    }

    const base::DateTime at = base::truncate_to_millis(now);
    std::optional<std::string> note;
    std::optional<domain::Enrollment> enrollment;
    bool held_written = false;
    {
        auto db = TRY(lock_store(engine));
        auto transaction = TRY(store::Transaction::begin_write(*db));
        enrollment = TRY(store::read_enrollment(*db));
        if (!enrollment) return std::unexpected(EngineError(EngineError::Kind::NotEnrolled));
        if (TRY(lock_engine_state(engine))->device_revoked) {
            return std::unexpected(EngineError(EngineError::Kind::Revoked));
        }
        // A stop still held in memory is written first, with its own moment:
        // the new entry cannot begin while the store refuses that write.
        held_written = TRY(stop_is_held(engine));
        if (held_written) TRY(close_running_entry_in(engine, *db, at));
        if (TRY(store::running_entry(*db))) return false;
        {
            auto state = TRY(lock_engine_state(engine));
            if (state->installing) {
                return std::unexpected(EngineError(EngineError::Kind::InstallingUpdate));
            }
            note = note_for_new_entry(state->note_draft);
        }
        TRY(end_open_break(*db, at));
        TRY(store::insert_running_entry(*db, base::new_uuid_v4(), at, note));
        if (!store::clear_auto_stop(*db)) engine.activity_unsaved = true;
        if (event && !store::insert_activity_event(*db, {at, *event, std::nullopt})) {
            engine.activity_unsaved = true;
        }
        TRY(transaction.commit());
    }
    if (held_written) TRY(forget_running_usage(engine));

    const auto schedule = schedule::capture_schedule_from_template(enrollment->capture_template);
    const auto first_capture = schedule::first_capture_time(schedule, at, random);
    auto state = TRY(lock_engine_state(engine));
    state->saved_note = std::move(note);
    state->next_capture_at = first_capture;
    return true;
}

}  // namespace

Result<void> start_or_resume(Engine& engine, base::DateTime now, base::Random& random) {
    TRY(start_entry(engine, now, random, std::nullopt));
    return {};
}

Result<void> close_entry_in(Engine& engine, store::Connection& db, const domain::TimeEntry& running,
                            base::DateTime at) {
    TRY(store::close_running_entry(db, running.stored_id, at));
    return seal_app_usage_summary(engine, db, running, at);
}

Result<void> forget_running_usage(Engine& engine) {
    auto state = TRY(lock_engine_state(engine));
    activity::reset_app_usage(state->usage_tracker);
    // No screenshot is planned while no entry runs.
    state->next_capture_at.reset();
    state->held_stop.reset();
    return {};
}

namespace {

// Closes the running entry at the moment and records the event, in one
// transaction.
Result<void> close_and_record(Engine& engine, store::Connection& db, base::DateTime at,
                              std::optional<domain::ActivityCode> event) {
    auto transaction = TRY(store::Transaction::begin_write(db));
    TRY(close_running_entry_in(engine, db, at));
    if (event && !store::insert_activity_event(db, {at, *event, std::nullopt})) {
        engine.activity_unsaved = true;
    }
    return transaction.commit();
}

// Holds the stop in memory: the entry records nothing after `at`.
Result<void> hold_stop(Engine& engine, const domain::TimeEntry& entry, base::DateTime at,
                       std::optional<domain::ActivityCode> event, const EngineError& refusal) {
    auto state = TRY(lock_engine_state(engine));
    state->held_stop = HeldStop{entry.stored_id, at, event, refusal.user_text()};
    state->next_capture_at.reset();
    return {};
}

// The pause inside one transaction, on a connection held under the store
// lock. When the store refuses the write (a full disk), the stop takes
// effect in memory all the same and is written by a later tick, pause or
// start; the refusal is answered then.
Result<std::optional<EngineError>> stop_entry_in(Engine& engine, store::Connection& db,
                                                 base::DateTime at,
                                                 std::optional<domain::ActivityCode> event) {
    activity::fold_app_usage_samples(TRY(lock_engine_state(engine))->usage_tracker);
    const auto recording = TRY(recording_entry(engine, db));
    auto written = close_and_record(engine, db, at, recording ? event : std::nullopt);
    if (!written) {
        if (written.error().kind() != EngineError::Kind::Store) {
            return std::unexpected(std::move(written.error()));
        }
        if (recording) TRY(hold_stop(engine, *recording, at, event, written.error()));
        if (!TRY(stop_is_held(engine))) return std::unexpected(std::move(written.error()));
        return std::optional<EngineError>(std::move(written.error()));
    }
    TRY(forget_running_usage(engine));
    return std::optional<EngineError>{};
}

Result<std::optional<EngineError>> stop_entry(Engine& engine, base::DateTime at,
                                              std::optional<domain::ActivityCode> event) {
    auto db = TRY(lock_store(engine));
    return stop_entry_in(engine, *db, at, event);
}

}  // namespace

Result<void> stop_timer_in(Engine& engine, store::Connection& db, base::DateTime at) {
    if (auto refused = TRY(stop_entry_in(engine, db, at, std::nullopt))) {
        return std::unexpected(std::move(*refused));
    }
    return {};
}

Result<void> stop_timer_at(Engine& engine, base::DateTime at) {
    auto db = TRY(lock_store(engine));
    return stop_timer_in(engine, *db, at);
}

Result<bool> write_held_stop(Engine& engine) {
    const auto held = TRY(lock_engine_state(engine))->held_stop;
    if (!held) return false;
    {
        auto db = TRY(lock_store(engine));
        auto transaction = TRY(store::Transaction::begin_write(*db));
        TRY(close_running_entry_in(engine, *db, held->at));
        TRY(transaction.commit());
    }
    TRY(forget_running_usage(engine));
    return true;
}

Result<void> switch_timer(Engine& engine, TimerHooks& hooks, const base::Clock& clock,
                          base::Random& random, bool pause) {
    const base::DateTime now = clock.now();
    // The activity event of a real change is written with the change itself,
    // so was-running and now-running come from the operation, not from two
    // more reads of the running entry. A stop the store could not take yet
    // holds in memory and is answered as done: the status shows the store's
    // problem until it is written.
    Result<void> result;
    if (pause) {
        auto stopped =
            stop_entry(engine, base::truncate_to_millis(now), domain::ActivityCode::TimerPaused);
        if (!stopped) result = std::unexpected(std::move(stopped.error()));
    } else {
        auto started = start_entry(engine, now, random, domain::ActivityCode::TimerStarted);
        if (!started) {
            result = std::unexpected(std::move(started.error()));
        } else if (*started) {
            // The new entry's first heartbeat counts from here.
            if (auto state = lock_engine_state(engine))
                (*state)->heartbeat_instant = clock.monotonic();
        }
    }
    hooks.wake_sync();
    hooks.emit_status_changed();
    if (result && !pause) hooks.spawn_timer_followup();
    return result;
}

Result<void> quit_agent(Engine& engine, TimerHooks& hooks, const base::Clock& clock) {
    TRY(stop_timer_at(engine, base::truncate_to_millis(clock.now())));
    note_activity_event(engine, domain::ActivityCode::AppQuit, clock.now());
    hooks.log_activity_not_saved();
    if (!hooks.request_exit(0)) hooks.exit_now(0);
    return {};
}

Result<void> extend_running_entry(Engine& engine, const domain::TimeEntry& running,
                                  base::DateTime now, base::Duration most) {
    auto db = TRY(lock_store(engine));
    // A wall clock set forward does not carry the end with it: the end moves
    // by no more than the time that really passed, so that an entry left
    // running by a crash never ends in the future.
    const base::DateTime at =
        std::min(base::truncate_to_millis(now), base::truncate_to_millis(running.ended_at + most));
    // Without samples to seal the heartbeat is its one update, committed on
    // its own; with them, the end and the summary are committed together.
    if (!TRY(has_app_usage_to_seal(engine, running))) {
        TRY(store::extend_entry_end(*db, running.stored_id, at));
        return {};
    }
    auto transaction = TRY(store::Transaction::begin_write(*db));
    TRY(store::extend_entry_end(*db, running.stored_id, at));
    TRY(seal_app_usage_summary(engine, *db, running, at));
    return transaction.commit();
}

}  // namespace engine
