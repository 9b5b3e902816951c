#include "engine/tick.h"

#include <limits>
#include <utility>

#include "base/try.h"
#include "engine/auto_stop.h"
#include "engine/breaks.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "schedule/capture_schedule.h"
#include "store/breaks.h"
#include "store/time_entries.h"

namespace engine {

namespace {

using std::chrono::seconds;

}  // namespace

base::Duration clock_drift(const ClockReadings& previous, const ClockReadings& now) {
    using Rep = base::Duration::rep;
    // a - b, held at the ends of the range instead of overflowing.
    const auto saturating_difference = [](Rep a, Rep b) {
        Rep out = 0;
        if (__builtin_sub_overflow(a, b, &out)) {
            out = b > 0 ? std::numeric_limits<Rep>::min() : std::numeric_limits<Rep>::max();
        }
        return out;
    };
    const Rep wall_gap = saturating_difference(now.wall.time_since_epoch().count(),
                                               previous.wall.time_since_epoch().count());
    const Rep mono_gap =
        now.instant > previous.instant
            ? std::chrono::duration_cast<base::Duration>(now.instant - previous.instant).count()
            : 0;
    return base::Duration{saturating_difference(wall_gap, mono_gap)};
}

std::optional<std::string_view> owner_lock_reason(base::Duration drift,
                                                  std::optional<std::uint64_t> idle) {
    if (drift > kSleepDrift) return "slept";
    if (idle && *idle >= kOwnerLockIdleSeconds) return "idle";
    return std::nullopt;
}

PauseDecision pause_decision(const domain::TimeEntry& running,
                             std::optional<base::DateTime> previous_tick, base::DateTime now,
                             std::optional<std::uint64_t> idle, std::uint32_t idle_minutes) {
    if (previous_tick) {
        const base::DateTime candidate = std::max(running.started_at, *previous_tick);
        if (now - candidate > kSleepGap) return PauseForSleep{candidate};
    }
    // An organization without an idle limit sends 0: that must not pause the
    // timer on every tick.
    if (idle && idle_minutes > 0 && *idle >= std::uint64_t{idle_minutes} * 60) {
        return PauseForIdle{now - seconds{static_cast<seconds::rep>(*idle)}, idle_minutes};
    }
    return KeepRunning{};
}

namespace {

using Notices = std::vector<TickNotice>;

Result<Notices> step(Engine& engine, base::DateTime now,
                     std::optional<base::DateTime> previous_tick, base::Duration since_heartbeat,
                     std::optional<std::uint64_t> idle, base::Random& random) {
    // A stop the member asked for while the store refused writes goes in
    // as soon as the store takes it; until then the entry records nothing
    // and the status shows the store's problem, so a refusal here is no
    // failure of the tick.
    (void)write_held_stop(engine);

    const auto enrollment = TRY(load_enrollment(engine));
    if (!enrollment) return Notices{};

    const auto open = TRY(open_break(engine));
    if (open && open->kind != domain::BreakKind::Pomodoro) {
        // A meal or personal break ends by itself at its planned end.
        if (open->ends_at <= now) {
            TRY(resume_work(engine, now, random));
            note_activity_event(engine, domain::ActivityCode::BreakOverResumed, now);
            return Notices{BreakOverResumed{}};
        }
        // Kept on disk, so that a break left open when the agent stops ends
        // where the agent was last seen running rather than at its planned end.
        auto db = TRY(lock_store(engine));
        TRY(store::record_break_tick(*db, base::truncate_to_millis(now)));
    }

    // A Pomodoro break waits for the member; it is announced once.
    if (open && open->kind == domain::BreakKind::Pomodoro && open->ends_at <= now) {
        auto db = TRY(lock_store(engine));
        const bool marked = TRY(store::mark_break_announced(*db, open->stored_id));
        if (marked) return Notices{PomodoroOver{}};
    }

    std::optional<domain::TimeEntry> running;
    {
        auto db = TRY(lock_store(engine));
        running = TRY(recording_entry(engine, *db));
    }
    if (!running) return Notices{};

    const PauseDecision decision =
        pause_decision(*running, previous_tick, now, idle, enrollment->idle_minutes);
    if (const auto* sleep = std::get_if<PauseForSleep>(&decision)) {
        const bool stopped = TRY(auto_stop_for_sleep(engine, *running, sleep->at));
        return stopped ? Notices{SleepPaused{}} : Notices{};
    }
    if (const auto* idle_pause = std::get_if<PauseForIdle>(&decision)) {
        const bool stopped =
            TRY(auto_stop_for_idle(engine, *running, idle_pause->at, idle_pause->idle_minutes));
        return stopped ? Notices{IdlePaused{idle_pause->idle_minutes}} : Notices{};
    }

    TRY(extend_running_entry(engine, *running, base::truncate_to_millis(now), since_heartbeat));

    const auto schedule = schedule::capture_schedule_from_template(enrollment->capture_template);
    auto state = TRY(lock_engine_state(engine));
    auto& next = state->next_capture_at;
    if (!next || now < *next) return Notices{};
    next = schedule::next_capture_time(schedule, now, random);
    if (std::holds_alternative<schedule::Off>(schedule) || state->key_changed ||
        state->capture_access != CaptureAccess::Active) {
        return Notices{};
    }
    return Notices{CaptureDue{running->id}};
}

}  // namespace

Result<void> seed_heartbeat_instant(Engine& engine, base::MonoTime before) {
    auto state = TRY(lock_engine_state(engine));
    if (!state->heartbeat_instant) state->heartbeat_instant = before;
    return {};
}

Result<std::vector<TickNotice>> timer_step(Engine& engine, base::DateTime now,
                                           base::MonoTime instant,
                                           std::optional<std::uint64_t> idle,
                                           base::Random& random) {
    std::optional<base::DateTime> previous_tick;
    std::optional<base::MonoTime> previous_heartbeat;
    {
        auto state = TRY(lock_engine_state(engine));
        previous_tick = state->last_tick_at;
        state->last_tick_at = now;
        // This tick is the heartbeat, or comes before any entry that begins
        // after it; a failed tick leaves the earlier reading in place.
        previous_heartbeat = std::exchange(state->heartbeat_instant, instant);
    }
    // Without an earlier reading the end stays where it is until the next
    // heartbeat can tell how much time passed.
    const base::Duration since_heartbeat =
        previous_heartbeat && instant > *previous_heartbeat
            ? std::chrono::duration_cast<base::Duration>(instant - *previous_heartbeat)
            : base::Duration::zero();
    auto notices = step(engine, now, previous_tick, since_heartbeat, idle, random);
    if (!notices) {
        if (auto state = lock_engine_state(engine))
            (*state)->heartbeat_instant = previous_heartbeat;
    }
    return notices;
}

}  // namespace engine
