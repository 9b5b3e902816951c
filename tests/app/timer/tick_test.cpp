// The tick loop on a fake clock and a real store: its decisions as functions
// of clock readings, and whole ticks run directly. No test waits.
#include "app/timer/tick.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "app/context.h"
#include "engine/breaks.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/open.h"
#include "store/time_entries.h"
#include "support/fake_clock.h"
#include "support/recording_shell.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

base::DateTime at_ms(std::int64_t ms) { return base::DateTime{std::chrono::milliseconds{ms}}; }

shell::WindowDescription window(const char* label) {
    shell::WindowDescription description;
    description.label = label;
    return description;
}

class Tick : public ::testing::Test {
  protected:
    void SetUp() override {
        base::init_sodium();
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "log");
        auto db = store::open_store(dir / "data");
        ASSERT_TRUE(db);
        auto state = std::make_unique<app::AppState>();
        state->data_dir = dir / "data";
        state->log_dir = dir / "log";
        state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
        app.manage(std::move(state));
        clock.set(at_ms(support::ms_at(10, 0)));
        loop = app::start_tick_loop(clock);
    }
    void TearDown() override { runtime.wait_idle(); }

    engine::Engine& engine() { return *app.state()->engine; }
    void enroll(const support::EnrollmentRow& row = {}) {
        auto db = engine::lock_store(engine());
        support::insert_enrollment(**db, row);
    }
    void exec(const std::string& sql) {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute_batch(sql));
    }
    std::int64_t query_int(const std::string& sql) {
        auto db = engine::lock_store(engine());
        return support::query_int(**db, sql);
    }
    engine::EngineState state() { return **engine::lock_engine_state(engine()); }
    void start_timer() { ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random)); }
    void tick(std::optional<std::uint64_t> idle = 0) {
        app::run_tick(app, loop, [idle] { return idle; }, random);
    }
    std::vector<std::string> owner_locks() const {
        std::vector<std::string> reasons;
        for (const auto& e : shell_.emitted()) {
            if (e.event == "owner-lock") reasons.push_back(e.payload.get<std::string>());
        }
        return reasons;
    }
    int status_changes() const {
        int count = 0;
        for (const auto& e : shell_.emitted()) count += e.event == "status-changed" ? 1 : 0;
        return count;
    }
    std::vector<std::string> notification_bodies() const {
        std::vector<std::string> bodies;
        for (const auto& n : shell_.notifications()) bodies.push_back(n.title + " | " + n.body);
        return bodies;
    }
    bool sync_woken() { return app.state()->server.sync_wake->take(); }
    void open_owner_window() { ASSERT_TRUE(shell_.create_window(window("owner"))); }

    support::TempDir dir;
    support::FakeClock clock;
    base::TaskPool runtime{1};
    base::SodiumRandom random;
    support::RecordingShell shell_;
    app::App app{shell_, runtime, clock, app::build_app_context()};
    app::TickLoopState loop;
};

// --- The loop --------------------------------------------------------------

TEST_F(Tick, TheFirstTickRunsAtOnceAndMissedTicksFollowOneAfterAnother) {
    app::LoopControl control;
    int readings = 0;
    std::vector<int> status_before_tick;
    // Two idle readings per tick. The first tick takes 40 s, so the ticks due
    // at 15 s and 30 s are late and run straight after it; the one due at
    // 45 s is not due yet when the third ends.
    const app::IdleReader idle = [&]() -> std::optional<std::uint64_t> {
        if (++readings % 2 == 1) status_before_tick.push_back(status_changes());
        if (readings == 1) clock.advance(40s);
        if (readings == 5) control.request_stop();
        return 0;
    };
    app::run_tick_loop(app, control, idle);
    EXPECT_EQ(readings, 6);
    // Each tick started after the one before had sent its "status-changed".
    EXPECT_EQ(status_before_tick, (std::vector{0, 1, 2}));
    EXPECT_EQ(status_changes(), 3);
    EXPECT_EQ(app::next_tick_due(base::MonoTime{} + 7s), base::MonoTime{} + 22s);
}

// --- Owner lock ------------------------------------------------------------

TEST_F(Tick, ASleepBetweenTicksLocksTheOwnerWindowButThirtySecondsDoNot) {
    open_owner_window();
    tick();
    clock.advance(15s);
    clock.sleep(30s);
    tick();
    EXPECT_TRUE(owner_locks().empty());
    clock.advance(15s);
    clock.sleep(31s);
    tick();
    EXPECT_EQ(owner_locks(), std::vector<std::string>{"slept"});
}

TEST_F(Tick, LongIdlenessLocksTheOwnerWindowOnEveryTickWhateverTheIdleLimit) {
    enroll({.idle_minutes = 60});
    open_owner_window();
    tick(899);
    EXPECT_TRUE(owner_locks().empty());
    tick(900);
    tick(915);
    EXPECT_EQ(owner_locks(), (std::vector<std::string>{"idle", "idle"}));
}

TEST_F(Tick, WithoutAnOwnerWindowTheLockReportsNoProblem) {
    tick(5000);
    EXPECT_FALSE(state().last_problem);
}

// --- Automatic pauses --------------------------------------------------------

TEST_F(Tick, FiveIdleMinutesStopTheEntryAtTheLastInputAndTellTheMember) {
    enroll({.idle_minutes = 5});
    start_timer();
    clock.advance(400s);
    tick(300);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 1, 40));
    EXPECT_EQ(
        query_int("SELECT COUNT(*) FROM auto_stop WHERE reason = 'idle' AND idle_minutes = 5"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events WHERE code = 'idle_paused'"), 1);
    EXPECT_EQ(notification_bodies(),
              std::vector<std::string>{"Vostrel Halyx | Timer paused after 5 minutes without "
                                       "activity."});
    EXPECT_TRUE(sync_woken());
    EXPECT_EQ(status_changes(), 1);
}

TEST_F(Tick, AnIdleLimitOfZeroNeverPausesTheTimer) {
    enroll({.idle_minutes = 0});
    start_timer();
    for (int i = 0; i < 3; ++i) {
        clock.advance(15s);
        tick(100'000);
    }
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 0, 45));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM auto_stop"), 0);
    EXPECT_TRUE(shell_.notifications().empty());
}

TEST_F(Tick, AComputerThatSleptTenMinutesStopsTheEntryAtTheLastTickQuietly) {
    enroll();
    start_timer();
    clock.advance(15s);
    tick();
    (void)sync_woken();
    clock.sleep(10min);
    tick();
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 0, 15));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM auto_stop WHERE reason = 'sleep'"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events WHERE code = 'sleep_paused'"), 1);
    EXPECT_TRUE(shell_.notifications().empty());
    EXPECT_TRUE(sync_woken());
}

TEST_F(Tick, TheFirstTickAfterStartUpNeverStopsForSleep) {
    enroll();
    start_timer();
    clock.sleep(2h);
    tick();
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    // Nor does the heartbeat carry the end two hours ahead: no time passed
    // on the monotonic clock, so a crash now leaves no entry in the future.
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 0));
}

// --- Breaks ----------------------------------------------------------------

TEST_F(Tick, AMealBreakPastItsEndResumesTheTimerAndSaysSo) {
    enroll();
    start_timer();
    ASSERT_TRUE(engine::begin_break(engine(), clock.now(), domain::BreakKind::Meal, 30min));
    clock.advance(30min);
    tick();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks WHERE ended_at IS NOT NULL"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries WHERE is_running = 1"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events WHERE code = 'break_over_resumed'"),
              1);
    EXPECT_EQ(notification_bodies(),
              std::vector<std::string>{"Break over | The timer is running."});
    EXPECT_TRUE(sync_woken());
}

TEST_F(Tick, AMealBreakBeforeItsEndKeepsWaiting) {
    enroll();
    start_timer();
    ASSERT_TRUE(engine::begin_break(engine(), clock.now(), domain::BreakKind::Personal, 30min));
    clock.advance(30min - 1ms);
    tick();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks WHERE ended_at IS NULL"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries WHERE is_running = 1"), 0);
    EXPECT_TRUE(shell_.notifications().empty());
}

TEST_F(Tick, APomodoroBreakPastItsEndIsAnnouncedOnceAndStaysOpen) {
    enroll();
    start_timer();
    ASSERT_TRUE(engine::begin_break(engine(), clock.now(), domain::BreakKind::Pomodoro, 5min));
    clock.advance(6min);
    tick();
    clock.advance(15s);
    tick();
    EXPECT_EQ(notification_bodies(),
              std::vector<std::string>{"Break over | Press Back to Work when you're ready."});
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks WHERE ended_at IS NULL AND announced = 1"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries WHERE is_running = 1"), 0);
}

// --- Capture schedule --------------------------------------------------------

TEST_F(Tick, ADueCaptureMovesTheScheduleOnAndIsWithheldWhileCapturingIsBlocked) {
    enroll({.capture_template = "every_5_min"});
    const struct {
        const char* what;
        bool key_changed;
        engine::CaptureAccess access;
        bool due;
    } cases[] = {
        {"capturing possible", false, engine::CaptureAccess::Active, true},
        {"key changed", true, engine::CaptureAccess::Active, false},
        {"no permission", false, engine::CaptureAccess::NoPermission, false},
    };
    start_timer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const base::DateTime due_at = state().next_capture_at.value();
        {
            auto locked = engine::lock_engine_state(engine());
            (*locked)->key_changed = c.key_changed;
            (*locked)->capture_access = c.access;
            (*locked)->last_tick_at = due_at - 15s;
        }
        auto before = engine::timer_step(engine(), due_at - 1ms, clock.monotonic(), 0, random);
        ASSERT_TRUE(before);
        EXPECT_TRUE(before->empty());
        auto notices = engine::timer_step(engine(), due_at, clock.monotonic(), 0, random);
        ASSERT_TRUE(notices);
        EXPECT_EQ(notices->size(), c.due ? 1u : 0u);
        if (c.due) {
            EXPECT_TRUE(std::holds_alternative<engine::CaptureDue>(notices->front()));
        }
        EXPECT_EQ(state().next_capture_at, due_at + 5min);
    }
}

TEST_F(Tick, WithCapturesOffNoScreenshotIsEverDue) {
    enroll({.capture_template = "time_only"});
    start_timer();
    for (int i = 0; i < 40; ++i) {
        clock.advance(15s);
        auto notices = engine::timer_step(engine(), clock.now(), clock.monotonic(), 0, random);
        ASSERT_TRUE(notices);
        EXPECT_TRUE(notices->empty());
    }
}

// --- Pruning, failures and the end of a tick ---------------------------------

class TickInAuckland : public Tick {
  protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        saved_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Pacific/Auckland", 1);
        tzset();
        Tick::SetUp();
    }
    void TearDown() override {
        Tick::TearDown();
        if (saved_tz)
            setenv("TZ", saved_tz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void add_event(std::int64_t ms) {
        exec("INSERT INTO activity_events (at, code) VALUES (" + std::to_string(ms) +
             ", 'timer_started')");
    }
    std::optional<std::string> saved_tz;
};

TEST_F(TickInAuckland, EventsBeforeLocalMidnightSixDaysAgoArePrunedOncePerLocalDay) {
    // 2026-12-18 10:00 UTC is 23:00 on the 18th in Auckland (UTC+13 in
    // summer); six days earlier begins at 2026-12-12 00:00 local, which is
    // 2026-12-11 11:00 UTC.
    const std::int64_t cutoff = support::ms_at(11, 0) - 7 * 24 * 3600 * 1000LL;
    add_event(cutoff - 1);
    add_event(cutoff);
    tick();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events"), 1);
    EXPECT_EQ(query_int("SELECT at FROM activity_events"), cutoff);

    // The same local day: nothing more is pruned.
    add_event(cutoff - 5);
    clock.advance(30min);
    tick();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events"), 2);

    // After local midnight the window moves on by a day.
    clock.advance(31min);
    tick();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events WHERE at < " +
                        std::to_string(cutoff + 24 * 3600 * 1000LL)),
              0);
}

TEST_F(Tick, ANotEnrolledAgentStillPrunesReportsAndClosesALeftoverPreview) {
    exec("INSERT INTO activity_events (at, code) VALUES (0, 'timer_started')");
    ASSERT_TRUE(shell_.create_window(window("preview")));
    tick();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events"), 0);
    EXPECT_FALSE(shell_.has_window("preview"));
    EXPECT_EQ(status_changes(), 1);
    EXPECT_EQ(state().last_tick_at, clock.now());
}

TEST_F(Tick, AFailedTimerStepBecomesTheProblemTextAndTheTickStillEnds) {
    enroll();
    exec("DROP TABLE breaks");
    tick();
    EXPECT_EQ(state().last_problem.value_or("").rfind("local database error", 0), 0u)
        << state().last_problem.value_or("");
    EXPECT_EQ(status_changes(), 1);
}

TEST_F(Tick, AScreenshotUnderReviewPastItsSendTimeIsReleased) {
    {
        auto locked = engine::lock_engine_state(engine());
        (*locked)->pending_preview = engine::PendingPreview{
            .screenshot_id = "s", .captured_at = clock.now(), .sends_at = clock.now() + 1min};
    }
    ASSERT_TRUE(shell_.create_window(window("preview")));
    tick();
    EXPECT_TRUE(state().pending_preview);
    EXPECT_TRUE(shell_.has_window("preview"));
    EXPECT_FALSE(sync_woken());

    clock.advance(1min);
    tick();
    EXPECT_FALSE(state().pending_preview);
    EXPECT_FALSE(shell_.has_window("preview"));
    EXPECT_TRUE(sync_woken());
}

}  // namespace
