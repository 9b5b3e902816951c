// Start, pause, note and quit through the timer core on a real store.
#include "engine/timer.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "engine/store_access.h"
#include "engine/tick.h"
#include "store/activity_events.h"
#include "store/open.h"
#include "store/time_entries.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using domain::ActivityCode;
using engine::EngineError;
using Kind = EngineError::Kind;

class Timer : public ::testing::Test, public support::EngineFixture {
  protected:
    engine::Result<void> start() {
        return engine::switch_timer(*engine, hooks, clock, random, /*pause=*/false);
    }
    engine::Result<void> pause() {
        return engine::switch_timer(*engine, hooks, clock, random, /*pause=*/true);
    }
    std::vector<ActivityCode> event_codes() {
        auto db = engine::store_of(*engine).lock();
        auto events = store::list_activity_events(**db, base::DateTime{}, base::DateTime::max());
        std::vector<ActivityCode> codes;
        for (auto it = events->rbegin(); it != events->rend(); ++it) codes.push_back(it->code);
        return codes;
    }
    // The state guard is released at the end of the full expression.
    std::optional<engine::StateGuard> state_guard() {
        auto guard = engine->state.lock();
        return guard ? std::optional<engine::StateGuard>(std::move(*guard)) : std::nullopt;
    }
};

TEST_F(Timer, TwoStartsMakeOneEntryButReportTwice) {
    enroll();
    ASSERT_TRUE(start());
    clock.advance(std::chrono::seconds{3});
    ASSERT_TRUE(start());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 1);
    EXPECT_EQ(event_codes(), std::vector{ActivityCode::TimerStarted});
    EXPECT_EQ(hooks.wakes, 2);
    EXPECT_EQ(hooks.status_changes, 2);
    EXPECT_EQ(hooks.followups, 2);
}

TEST_F(Timer, PauseWithNothingRunningChangesNothingButStillReports) {
    enroll();
    ASSERT_TRUE(pause());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 0);
    EXPECT_TRUE(event_codes().empty());
    EXPECT_EQ(hooks.wakes, 1);
    EXPECT_EQ(hooks.status_changes, 1);
    EXPECT_EQ(hooks.followups, 0);
}

TEST_F(Timer, StartThenPauseWritesOneClosedEntryWithBothEvents) {
    enroll({.capture_template = "every_5_min"});
    clock.set(base::DateTime{std::chrono::milliseconds{support::ms_at(10, 0)}} +
              std::chrono::microseconds{250'400});
    ASSERT_TRUE(start());
    EXPECT_EQ(query_int("SELECT started_at FROM time_entries"), support::ms_at(10, 0) + 250);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 0) + 250);
    // The first screenshot of an "every 5 minutes" schedule is due 300 s after the start.
    EXPECT_EQ(state_guard().value()->next_capture_at,
              base::DateTime{std::chrono::milliseconds{support::ms_at(10, 5) + 250}});

    clock.advance(std::chrono::minutes{30});
    ASSERT_TRUE(pause());
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 30) + 250);
    EXPECT_EQ(query_int("SELECT revision FROM time_entries"), 2);
    EXPECT_EQ(event_codes(), (std::vector{ActivityCode::TimerStarted, ActivityCode::TimerPaused}));
    EXPECT_EQ(hooks.followups, 1);
    // Nothing is captured while the timer is paused.
    EXPECT_FALSE(state_guard().value()->next_capture_at);
}

TEST_F(Timer, StartRefusesInTheOrderOfItsChecks) {
    using domain::StateProblem;
    struct Case {
        const char* name;
        bool enrolled;
        std::optional<StateProblem> problem;
        bool revoked;
        bool installing;
        std::optional<Kind> refused;
    };
    const std::vector<Case> cases{
        {"usable", true, std::nullopt, false, false, std::nullopt},
        {"keychain problem is no obstacle", true, StateProblem::KeychainUnavailable, false, false,
         std::nullopt},
        {"client problem is no obstacle", true, StateProblem::ClientUnavailable, false, false,
         std::nullopt},
        {"database unavailable", true, StateProblem::DatabaseUnavailable, true, true,
         Kind::StateUnreadable},
        {"credential missing", true, StateProblem::CredentialMissing, false, false,
         Kind::StateUnreadable},
        {"not enrolled", false, std::nullopt, true, true, Kind::NotEnrolled},
        {"revoked", true, std::nullopt, true, true, Kind::Revoked},
        {"installing", true, std::nullopt, false, true, Kind::InstallingUpdate},
    };
    for (const auto& c : cases) {
        support::EngineFixture f;
        if (c.enrolled) f.enroll();
        {
            auto s = f.engine->state.lock();
            (*s)->local_problem = c.problem;
            (*s)->device_revoked = c.revoked;
            (*s)->installing = c.installing;
        }
        auto result = engine::switch_timer(*f.engine, f.hooks, f.clock, f.random, false);
        if (c.refused) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().kind(), *c.refused) << c.name;
            EXPECT_EQ(f.query_int("SELECT COUNT(*) FROM time_entries"), 0) << c.name;
            EXPECT_EQ(f.hooks.followups, 0) << c.name;
        } else {
            EXPECT_TRUE(result) << c.name;
            EXPECT_EQ(f.query_int("SELECT COUNT(*) FROM time_entries"), 1) << c.name;
        }
        // A refused start still wakes the loop and tells the windows.
        EXPECT_EQ(f.hooks.wakes, 1) << c.name;
        EXPECT_EQ(f.hooks.status_changes, 1) << c.name;
    }
}

TEST_F(Timer, InstallingDoesNotRefuseAStartThatChangesNothing) {
    enroll();
    ASSERT_TRUE(start());
    state_guard().value()->installing = true;
    EXPECT_TRUE(start());
}

TEST_F(Timer, NoteForNewEntry) {
    const std::string long_ascii(600, 'n');
    std::string long_accented;
    for (int i = 0; i < 600; ++i) long_accented += "\xc3\xa9";  // é
    struct Case {
        std::string draft;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases{
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"\xe3\x80\x80", std::nullopt},  // ideographic space only
        {"  fix the report  ", "fix the report"},
        {long_ascii, std::string(500, 'n')},
        {long_accented, long_accented.substr(0, 1000)},
        {"  " + long_ascii, std::string(500, 'n')},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::note_for_new_entry(c.draft), c.note) << c.draft;
}

TEST_F(Timer, NewEntryCarriesTheTrimmedDraftWhichStaysAsTyped) {
    enroll();
    ASSERT_TRUE(engine::store_note_draft(*engine, "  write tests  "));
    ASSERT_TRUE(start());
    EXPECT_EQ(query_text("SELECT note FROM time_entries"), "write tests");
    EXPECT_EQ(state_guard().value()->note_draft, "  write tests  ");
    EXPECT_EQ(state_guard().value()->saved_note, "write tests");
}

TEST_F(Timer, BlankDraftGivesAnEntryWithoutNote) {
    enroll();
    ASSERT_TRUE(engine::store_note_draft(*engine, "   "));
    ASSERT_TRUE(start());
    EXPECT_FALSE(query_text("SELECT note FROM time_entries"));
}

TEST_F(Timer, NoteDraftIsLockedWhileRunning) {
    enroll();
    ASSERT_TRUE(engine::store_note_draft(*engine, "before"));
    ASSERT_TRUE(start());
    auto refused = engine::store_note_draft(*engine, "after");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().user_text(), "Pause the timer to change the note.");
    EXPECT_EQ(state_guard().value()->note_draft, "before");
}

TEST_F(Timer, StartEndsAnOpenBreakAtTheEntryStartAndClearsTheAutoStop) {
    enroll();
    exec(
        "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, synced_revision) "
        "VALUES ('0b7e2c1a-1111-4222-8333-00000000000b', 'meal', 1000, 99999999999, NULL, 1, 0)");
    exec("INSERT INTO auto_stop (id, reason, at, idle_minutes) VALUES (1, 'idle', 1000, 5)");
    ASSERT_TRUE(start());
    EXPECT_EQ(query_int("SELECT ended_at FROM breaks"),
              query_int("SELECT started_at FROM time_entries"));
    EXPECT_EQ(query_int("SELECT revision FROM breaks"), 2);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM auto_stop"), 0);
}

TEST_F(Timer, FailingToRecordAnEventOnlyMarksItUnsaved) {
    enroll();
    exec(
        "CREATE TRIGGER no_events BEFORE INSERT ON activity_events "
        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    ASSERT_TRUE(start());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries WHERE is_running = 1"), 1);
    EXPECT_TRUE(engine->activity_unsaved.load());
}

TEST_F(Timer, QuitClosesTheEntryRecordsAppQuitAndAsksToExit) {
    enroll();
    ASSERT_TRUE(start());
    const support::RecordingHooks before = hooks;
    clock.advance(std::chrono::minutes{5});
    ASSERT_TRUE(engine::quit_agent(*engine, hooks, clock));
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(event_codes(), (std::vector{ActivityCode::TimerStarted, ActivityCode::AppQuit}));
    EXPECT_EQ(hooks.activity_logs, 1);
    EXPECT_EQ(hooks.exit_requests, std::vector{0});
    EXPECT_TRUE(hooks.immediate_exits.empty());
    // Quitting neither wakes the synchronisation loop nor tells the windows.
    EXPECT_EQ(hooks.wakes, before.wakes);
    EXPECT_EQ(hooks.status_changes, before.status_changes);
}

TEST_F(Timer, QuitEndsTheProcessItselfWhenTheExitRequestCannotBeDelivered) {
    enroll();
    hooks.exit_delivers = false;
    ASSERT_TRUE(engine::quit_agent(*engine, hooks, clock));
    EXPECT_EQ(hooks.immediate_exits, std::vector{0});
}

TEST_F(Timer, QuitThatCannotCloseTheEntryDoesNothingElse) {
    enroll();
    ASSERT_TRUE(start());
    exec(
        "CREATE TRIGGER frozen BEFORE UPDATE ON time_entries "
        "BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    auto result = engine::quit_agent(*engine, hooks, clock);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().user_text(), "local database error: frozen");
    EXPECT_EQ(event_codes(), std::vector{ActivityCode::TimerStarted});
    EXPECT_TRUE(hooks.exit_requests.empty());
    EXPECT_TRUE(hooks.immediate_exits.empty());
}

TEST_F(Timer, HeartbeatOnlyMovesTheEndForward) {
    enroll();
    ASSERT_TRUE(start());
    auto running = [&] {
        auto db = engine::store_of(*engine).lock();
        return *store::running_entry(**db);
    };
    clock.advance(std::chrono::seconds{15});
    ASSERT_TRUE(engine::extend_running_entry(*engine, *running(), clock.now(), 15s));
    EXPECT_EQ(query_int("SELECT revision FROM time_entries"), 2);
    const auto end = query_int("SELECT ended_at FROM time_entries");
    EXPECT_EQ(end, base::to_millis(clock.now()));

    ASSERT_TRUE(engine::extend_running_entry(*engine, *running(), clock.now() - 10s, 1h));
    EXPECT_EQ(query_int("SELECT revision FROM time_entries"), 2);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), end);
}

// A heartbeat moves the end by no more than the monotonic time since the
// previous one, so a wall clock set forward followed by a crash leaves no
// entry that ends in the future: the next start closes it where the
// heartbeats left it.
TEST(Heartbeat, AWallClockSetForwardDoesNotCarryTheEndWithIt) {
    struct Step {
        base::Duration both;       // on both clocks
        base::Duration wall_only;  // the wall clock set forward (or back)
    };
    const struct {
        const char* what;
        std::vector<Step> ticks;
        base::Duration end;  // after the start
    } cases[] = {
        {"a clock that keeps time", {{15s, 0s}, {15s, 0s}}, 30s},
        {"set forward 90 s between two ticks", {{15s, 0s}, {15s, 90s}}, 30s},
        {"set forward a day before the first tick", {{15s, 24h}}, 15s},
        {"set back a minute", {{15s, 0s}, {15s, -60s}}, 15s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::EngineFixture f;
        f.enroll();
        ASSERT_TRUE(engine::switch_timer(*f.engine, f.hooks, f.clock, f.random, /*pause=*/false));
        const std::int64_t started = f.query_int("SELECT started_at FROM time_entries");
        for (const Step& step : c.ticks) {
            f.clock.advance(step.both);
            f.clock.sleep(step.wall_only);
            ASSERT_TRUE(
                engine::timer_step(*f.engine, f.clock.now(), f.clock.monotonic(), 0, f.random));
        }
        const std::int64_t end =
            started + std::chrono::duration_cast<std::chrono::milliseconds>(c.end).count();
        EXPECT_EQ(f.query_int("SELECT is_running FROM time_entries"), 1);
        EXPECT_EQ(f.query_int("SELECT ended_at FROM time_entries"), end);

        auto restarted = store::open_store(f.dir / "data");
        ASSERT_TRUE(restarted);
        EXPECT_EQ(support::query_int(*restarted, "SELECT is_running FROM time_entries"), 0);
        EXPECT_EQ(support::query_int(*restarted, "SELECT ended_at FROM time_entries"), end);
    }
}

class TimerWithUsage : public Timer {
  protected:
    void SetUp() override {
        enroll({.track_app_usage = true});
        crypto_box_keypair(public_key_, secret_key_);
        auto db = engine::store_of(*engine).lock();
        ASSERT_TRUE((*db)->execute("UPDATE enrollment SET public_key = ?1",
                                   std::span<const std::uint8_t>(public_key_)));
    }
    void use_app_for(const std::string& name, std::chrono::seconds seconds) {
        auto db = engine::store_of(*engine).lock();
        const auto entry = **store::running_entry(**db);
        auto s = engine->state.lock();
        for (auto left = seconds; left > std::chrono::seconds{0}; left -= std::chrono::seconds{5}) {
            activity::record_app_sample((*s)->usage_tracker, entry.id, clock.monotonic(),
                                        std::chrono::seconds{0}, name);
            clock.advance(std::chrono::seconds{5});
        }
        activity::record_app_sample((*s)->usage_tracker, entry.id, clock.monotonic(),
                                    std::chrono::seconds{0}, name);
    }
    std::string open_summary() {
        auto db = engine::store_of(*engine).lock();
        auto statement = (*db)->prepare("SELECT app_usage FROM time_entries");
        EXPECT_TRUE(*statement->step());
        const auto sealed = *statement->get_blob(0);
        std::string plain(sealed.size() - crypto_box_SEALBYTES, '\0');
        EXPECT_EQ(crypto_box_seal_open(reinterpret_cast<unsigned char*>(plain.data()),
                                       sealed.data(), sealed.size(), public_key_, secret_key_),
                  0);
        return plain;
    }

    unsigned char public_key_[crypto_box_PUBLICKEYBYTES];
    unsigned char secret_key_[crypto_box_SECRETKEYBYTES];
};

TEST_F(TimerWithUsage, PauseStoresTheSealedSummaryAndEmptiesTheTracker) {
    ASSERT_TRUE(start());
    use_app_for("editor", std::chrono::seconds{60});
    ASSERT_TRUE(pause());
    const std::string plain = open_summary();
    EXPECT_EQ(plain.size(), 4096u);
    const std::string id = *query_text("SELECT id FROM time_entries");
    EXPECT_EQ(nlohmann::json::parse(plain.substr(0, plain.find_last_not_of(' ') + 1)),
              nlohmann::json::parse(R"({"v":1,"entry":")" + id + R"(","apps":[["editor",60]]})"));
    EXPECT_FALSE(state_guard().value()->usage_tracker.current_entry);
}

TEST_F(TimerWithUsage, PauseSucceedsWhenOnlyStoringTheSummaryFails) {
    ASSERT_TRUE(start());
    use_app_for("editor", std::chrono::seconds{30});
    exec(
        "CREATE TRIGGER no_usage BEFORE UPDATE OF app_usage ON time_entries "
        "BEGIN SELECT RAISE(ABORT, 'no room for usage'); END");
    ASSERT_TRUE(pause());
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(event_codes(), (std::vector{ActivityCode::TimerStarted, ActivityCode::TimerPaused}));
    EXPECT_EQ(state_guard().value()->last_problem, "local database error: no room for usage");
}

TEST_F(TimerWithUsage, ChangedOrganizationKeyKeepsTheStoredSummary) {
    ASSERT_TRUE(start());
    use_app_for("editor", std::chrono::seconds{30});
    state_guard().value()->key_changed = true;
    ASSERT_TRUE(pause());
    EXPECT_FALSE(query_text("SELECT app_usage FROM time_entries"));
}

}  // namespace
