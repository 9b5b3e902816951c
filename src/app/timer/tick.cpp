#include "app/timer/tick.h"

#include <fmt/format.h>

#include <ctime>
#include <limits>
#include <thread>

#include "app/breaks/announcements.h"
#include "app/problems.h"
#include "app/timer/timer_commands.h"
#include "app/windows/window_events.h"
#include "app/windows/windows.h"
#include "engine/auto_stop.h"
#include "engine/breaks.h"
#include "engine/timer.h"
#include "platform/idle.h"
#include "schedule/capture_schedule.h"
#include "store/activity_events.h"
#include "store/breaks.h"
#include "store/time_entries.h"

namespace app {

namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::year_month_day;

constexpr std::string_view kPreviewCloseFailed =
    "Vostrel Halyx could not show the screenshot preview.";
constexpr std::string_view kPruneFailed = "old_activity_not_deleted";
// Today and the six days before it stay in the activity log.
constexpr days kKeptActivityDays{6};

// --- Local calendar days, from the C library's view of the time zone ------

std::optional<seconds> utc_offset_at(std::chrono::sys_seconds moment) {
    const std::time_t t = moment.time_since_epoch().count();
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    return seconds{local.tm_gmtoff};
}

std::optional<year_month_day> local_date_of(base::DateTime moment) {
    const auto whole = std::chrono::floor<seconds>(moment);
    const auto offset = utc_offset_at(whole);
    if (!offset) return std::nullopt;
    return year_month_day{std::chrono::floor<days>(whole + *offset)};
}

// The UTC moment of local midnight starting `day`: the offset in force at
// that wall-clock time read as UTC, then the offset in force at the moment
// that first offset gives, so that a day with a daylight-saving change
// starts where the clocks say.
std::optional<base::DateTime> local_midnight(year_month_day day) {
    if (!day.ok()) return std::nullopt;
    const std::chrono::sys_seconds wall{std::chrono::sys_days{day}};
    const auto first = utc_offset_at(wall);
    if (!first) return std::nullopt;
    const auto second = utc_offset_at(wall - *first);
    if (!second) return std::nullopt;
    return base::DateTime{wall - *second};
}

// --- The duties of one tick --------------------------------------------

void lock_owner_window_for(App& app, std::string_view reason) {
    // The lock only concerns an owner window that is open; without one there
    // is nobody to tell, and that is no problem to report.
    if (!app.shell.has_window(kOwnerLabel)) return;
    if (auto sent = emit_owner_lock(app, reason); !sent) record_problem(app, sent.error().message);
}

void prune_activity(App& app) {
    engine::Engine& engine = *app.state()->engine;
    const auto today = local_date_of(app.clock.now());
    if (!today) return report_failure(app, kPruneFailed);
    const auto cutoff = local_midnight(year_month_day{std::chrono::sys_days{*today} - kKeptActivityDays});
    if (!cutoff) return report_failure(app, kPruneFailed);

    bool failed = false;
    {
        auto db = engine::lock_store(engine);
        if (!db) {
            failed = true;
        } else if (auto state = engine::lock_engine_state(engine); !state) {
            failed = true;
        } else if ((*state)->last_pruned_day != *today) {
            if (store::delete_activity_events_before(**db, *cutoff)) {
                (*state)->last_pruned_day = *today;
            } else {
                failed = true;
            }
        }
    }
    // The failure log takes the state lock itself: report after releasing it.
    if (failed) report_failure(app, kPruneFailed);
}

void act_on(App& app, const TickNotice& notice) {
    AppState& state = *app.state();
    if (const auto* idle = std::get_if<IdlePaused>(&notice)) {
        show_notification(
            app, "Vostrel Halyx",
            fmt::format("Timer paused after {} minutes without activity.", idle->idle_minutes));
        state.sync_wake->notify();
    } else if (std::holds_alternative<SleepPaused>(notice)) {
        state.sync_wake->notify();
    } else if (std::holds_alternative<CaptureDue>(notice)) {
        // Screenshots are not taken by this build: a due capture only moves
        // the schedule on.
    } else if (std::holds_alternative<BreakOverResumed>(notice)) {
        announce_break_over_resumed(app);
    } else if (std::holds_alternative<PomodoroOver>(notice)) {
        announce_pomodoro_over(app);
    }
}

void end_tick(App& app) {
    AppState& state = *app.state();
    engine::Engine& engine = *state.engine;
    const std::string poisoned = engine::EngineError::poisoned().user_text();

    if (auto locked = engine::lock_engine_state(engine)) {
        (*locked)->last_tick_at = app.clock.now();
    } else {
        record_problem(app, poisoned);
    }

    bool expired = false;
    if (auto locked = engine::lock_engine_state(engine)) {
        auto& preview = (*locked)->pending_preview;
        if (preview && preview->sends_at <= app.clock.now()) {
            preview.reset();  // its secret buffers zero the images
            expired = true;
        }
    }
    if (expired) state.sync_wake->notify();

    bool preview_left = false;
    bool readable = false;
    if (auto locked = engine::lock_engine_state(engine)) {
        preview_left = (*locked)->pending_preview.has_value();
        readable = true;
    }
    if (!readable) {
        record_problem(app, std::string(kPreviewCloseFailed));
    } else if (!preview_left && app.shell.has_window(kPreviewLabel)) {
        if (!app.shell.close_window(kPreviewLabel)) record_problem(app, std::string(kPreviewCloseFailed));
    }

    emit_status_changed(app);
}

template <class T>
engine::Result<T> failed(engine::EngineError error) {
    return std::unexpected(std::move(error));
}

}  // namespace

base::MonoTime next_tick_due(base::MonoTime due) { return due + kTickPeriod; }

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

PauseDecision pause_decision(const store::TimeEntry& running,
                             std::optional<base::DateTime> previous_tick, base::DateTime now,
                             std::optional<std::uint64_t> idle, std::uint32_t idle_minutes) {
    if (previous_tick) {
        const base::DateTime candidate = std::max(running.started_at, *previous_tick);
        if (now - candidate > kSleepGap) return PauseForSleep{candidate};
    }
    // An organisation without an idle limit sends 0: that must not pause the
    // timer on every tick.
    if (idle && idle_minutes > 0 && *idle >= std::uint64_t{idle_minutes} * 60) {
        return PauseForIdle{now - seconds{static_cast<seconds::rep>(*idle)}, idle_minutes};
    }
    return KeepRunning{};
}

engine::Result<std::vector<TickNotice>> timer_step(engine::Engine& engine, base::DateTime now,
                                                   std::optional<std::uint64_t> idle,
                                                   base::Random& random) {
    using Notices = std::vector<TickNotice>;
    std::optional<base::DateTime> previous_tick;
    {
        auto state = engine::lock_engine_state(engine);
        if (!state) return failed<Notices>(state.error());
        previous_tick = (*state)->last_tick_at;
        (*state)->last_tick_at = now;
    }

    auto enrollment = engine::load_enrollment(engine);
    if (!enrollment) return failed<Notices>(enrollment.error());
    if (!*enrollment) return Notices{};

    // A meal or personal break ends by itself at its planned end.
    auto open = engine::open_break(engine);
    if (!open) return failed<Notices>(open.error());
    if (*open && (*open)->kind != store::BreakKind::Pomodoro && (*open)->ends_at <= now) {
        if (auto resumed = engine::resume_work(engine, now, random); !resumed) {
            return failed<Notices>(resumed.error());
        }
        engine::note_activity_event(engine, store::ActivityCode::BreakOverResumed, now);
        return Notices{BreakOverResumed{}};
    }

    // A Pomodoro break waits for the member; it is announced once.
    open = engine::open_break(engine);
    if (!open) return failed<Notices>(open.error());
    if (*open && (*open)->kind == store::BreakKind::Pomodoro && (*open)->ends_at <= now) {
        auto db = engine::lock_store(engine);
        if (!db) return failed<Notices>(db.error());
        auto marked = store::mark_break_announced(**db, (*open)->id);
        if (!marked) return failed<Notices>(engine::EngineError(marked.error()));
        if (*marked) return Notices{PomodoroOver{}};
    }

    std::optional<store::TimeEntry> running;
    {
        auto db = engine::lock_store(engine);
        if (!db) return failed<Notices>(db.error());
        auto entry = store::running_entry(**db);
        if (!entry) return failed<Notices>(engine::EngineError(entry.error()));
        running = std::move(*entry);
    }
    if (!running) return Notices{};

    const PauseDecision decision =
        pause_decision(*running, previous_tick, now, idle, (*enrollment)->idle_minutes);
    if (const auto* sleep = std::get_if<PauseForSleep>(&decision)) {
        auto stopped = engine::auto_stop_for_sleep(engine, *running, sleep->at);
        if (!stopped) return failed<Notices>(stopped.error());
        return *stopped ? Notices{SleepPaused{}} : Notices{};
    }
    if (const auto* idle_pause = std::get_if<PauseForIdle>(&decision)) {
        auto stopped =
            engine::auto_stop_for_idle(engine, *running, idle_pause->at, idle_pause->idle_minutes);
        if (!stopped) return failed<Notices>(stopped.error());
        return *stopped ? Notices{IdlePaused{idle_pause->idle_minutes}} : Notices{};
    }

    if (auto extended = engine::extend_running_entry(engine, *running, base::truncate_to_millis(now));
        !extended) {
        return failed<Notices>(extended.error());
    }

    const auto schedule = schedule::capture_schedule_from_template((*enrollment)->capture_template);
    auto state = engine::lock_engine_state(engine);
    if (!state) return failed<Notices>(state.error());
    auto& next = (*state)->next_capture_at;
    if (!next || now < *next) return Notices{};
    next = schedule::next_capture_time(schedule, now, random);
    if (std::holds_alternative<schedule::Off>(schedule) || (*state)->key_changed ||
        (*state)->capture_access != engine::CaptureAccess::Active) {
        return Notices{};
    }
    return Notices{CaptureDue{running->id}};
}

TickLoopState start_tick_loop(const base::Clock& clock) {
    return TickLoopState{ClockReadings{clock.now(), clock.monotonic()}};
}

void run_tick(App& app, TickLoopState& loop, const IdleReader& idle, base::Random& random) {
    engine::Engine& engine = *app.state()->engine;

    const ClockReadings readings{app.clock.now(), app.clock.monotonic()};
    const auto idle_for_lock = idle();
    const base::Duration drift = clock_drift(loop.previous, readings);
    loop.previous = readings;
    if (auto reason = owner_lock_reason(drift, idle_for_lock)) lock_owner_window_for(app, *reason);

    prune_activity(app);

    const base::DateTime now = app.clock.now();
    if (auto notices = timer_step(engine, now, idle(), random); !notices) {
        record_problem(app, notices.error().user_text());
    } else {
        for (const TickNotice& notice : *notices) act_on(app, notice);
    }

    end_tick(app);
}

void run_tick_loop(App& app, LoopControl& control, const IdleReader& idle) {
    base::SodiumRandom random;
    TickLoopState loop = start_tick_loop(app.clock);
    base::MonoTime due = loop.previous.instant;
    while (!control.stopping) {
        const base::MonoTime now = app.clock.monotonic();
        if (now >= due) {
            run_tick(app, loop, idle, random);
            due = next_tick_due(due);
            continue;
        }
        // The wait runs on the real steady clock for the time app.clock says
        // is left; a wake-up only re-checks the clock and the stop request.
        control.wake.wait_until(std::chrono::steady_clock::now() + (due - now));
    }
}

std::shared_ptr<LoopControl> spawn_tick_loop(App& app) {
    auto control = std::make_shared<LoopControl>();
    std::thread([&app, control] {
        // One X connection for the life of the loop, opened again after a
        // failed reading (the X server may have gone away and come back).
        std::optional<platform::IdleMonitor> monitor;
        const IdleReader idle = [&monitor]() -> std::optional<std::uint64_t> {
            if (!monitor) {
                auto opened = platform::IdleMonitor::open();
                if (!opened) return std::nullopt;
                monitor.emplace(std::move(*opened));
            }
            auto seconds = monitor->idle_seconds();
            if (!seconds) {
                monitor.reset();
                return std::nullopt;
            }
            return *seconds;
        };
        run_tick_loop(app, *control, idle);
    }).detach();
    return control;
}

}  // namespace app
