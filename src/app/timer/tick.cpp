#include "app/timer/tick.h"

#include <fmt/format.h>

#include "app/breaks/announcements.h"
#include "app/capture/preview_window.h"
#include "app/capture/screenshot_step.h"
#include "app/notification.h"
#include "app/problems.h"
#include "app/status_changed.h"
#include "app/windows/window_events.h"
#include "app/windows/windows.h"
#include "base/joined_text.h"
#include "base/local_day.h"
#include "domain/product.h"

namespace app {

namespace {

using engine::TickNotice;
using std::chrono::days;
using std::chrono::year_month_day;

constexpr std::string_view kPreviewCloseFailed =
    base::joined<domain::kProductName, " could not show the screenshot preview.">;
constexpr std::string_view kPruneFailed = "old_activity_not_deleted";
// Today and the six days before it stay in the activity log.
constexpr days kKeptActivityDays{6};

// --- The duties of one tick --------------------------------------------

void lock_owner_window_for(App& app, std::string_view reason) {
    // The lock only concerns an owner window that is open; without one there
    // is nobody to tell, and that is no problem to report.
    if (!app.shell.has_window(kOwnerLabel)) return;
    if (auto sent = emit_owner_lock(app, reason); !sent) record_problem(app, sent.error().message);
}

void prune_activity(App& app) {
    engine::Engine& engine = *app.state()->engine;
    const auto today = base::local_date_of(app.clock.now());
    if (!today) return report_failure(app, kPruneFailed);
    const auto cutoff =
        base::local_midnight(year_month_day{std::chrono::sys_days{*today} - kKeptActivityDays});
    if (!cutoff) return report_failure(app, kPruneFailed);

    // The failure log takes the state lock itself: reported once it is free.
    if (!engine::prune_activity_events(engine, *today, *cutoff)) report_failure(app, kPruneFailed);
}

void act_on(App& app, const TickNotice& notice) {
    AppState& state = *app.state();
    if (const auto* idle = std::get_if<engine::IdlePaused>(&notice)) {
        show_notification(
            app, domain::kProductName,
            fmt::format("Timer paused after {} minutes without activity.", idle->idle_minutes));
        state.server.sync_wake->notify();
    } else if (std::holds_alternative<engine::SleepPaused>(notice)) {
        state.server.sync_wake->notify();
    } else if (const auto* due = std::get_if<engine::CaptureDue>(&notice)) {
        run_screenshot_step(app, due->entry_id);
    } else if (std::holds_alternative<engine::BreakOverResumed>(notice)) {
        announce_break_over_resumed(app);
    } else if (std::holds_alternative<engine::PomodoroOver>(notice)) {
        announce_pomodoro_over(app);
    }
}

void end_tick(App& app) {
    AppState& state = *app.state();
    engine::Engine& engine = *state.engine;

    (void)change_engine_state(app, engine,
                              [&app](engine::EngineState& s) { s.last_tick_at = app.clock.now(); });

    bool expired = false;
    if (auto locked = engine::lock_engine_state(engine)) {
        auto& preview = (*locked)->pending_preview;
        if (preview && preview->sends_at <= app.clock.now()) {
            preview.reset();  // its secret buffers zero the images
            expired = true;
        }
    }
    if (expired) state.server.sync_wake->notify();

    bool preview_left = false;
    bool readable = false;
    if (auto locked = engine::lock_engine_state(engine)) {
        preview_left = (*locked)->pending_preview.has_value();
        readable = true;
    }
    // An unreadable state counts as a window that could not be closed.
    if (!readable || (!preview_left && !close_preview_window(app))) {
        record_problem(app, std::string(kPreviewCloseFailed));
    }

    emit_status_changed(app);
}

}  // namespace

base::MonoTime next_tick_due(base::MonoTime due) { return due + kTickPeriod; }

TickLoopState start_tick_loop(const base::Clock& clock) {
    return TickLoopState{engine::ClockReadings{clock.now(), clock.monotonic()}};
}

void run_tick(App& app, TickLoopState& loop, const IdleReader& idle, base::Random& random) {
    engine::Engine& engine = *app.state()->engine;

    const engine::ClockReadings readings{app.clock.now(), app.clock.monotonic()};
    const auto idle_for_lock = idle();
    const base::Duration drift = engine::clock_drift(loop.previous, readings);
    // The loop began after the start-up repair closed every entry left
    // running, so the first heartbeat counts from the loop's start.
    (void)engine::seed_heartbeat_instant(engine, loop.previous.instant);
    loop.previous = readings;
    if (auto reason = engine::owner_lock_reason(drift, idle_for_lock))
        lock_owner_window_for(app, *reason);

    prune_activity(app);

    const base::DateTime now = app.clock.now();
    const base::MonoTime instant = app.clock.monotonic();
    if (auto notices = engine::timer_step(engine, now, instant, idle(), random); !notices) {
        record_problem(app, notices.error().user_text());
    } else {
        for (const TickNotice& notice : *notices) act_on(app, notice);
    }

    end_tick(app);
}

void run_tick_loop(App& app, LoopControl& control, const IdleReader& idle) {
    base::SodiumRandom random;
    TickLoopState loop = start_tick_loop(app.clock);
    run_periodic(app.clock, control, loop.previous.instant, [&](base::MonoTime due) {
        run_tick(app, loop, idle, random);
        return next_tick_due(due);
    });
}

std::shared_ptr<LoopControl> spawn_tick_loop(App& app) {
    return spawn_loop<LoopControl>([&app](LoopControl& control) {
        run_tick_loop(app, control, app.state()->capture.idle_seconds);
    });
}

}  // namespace app
