// A pause on a store that refuses writes, as on a full disk: the stop takes
// effect in memory at once, the status shows the store's problem, and the
// stop is written with its own moment as soon as the store takes writes
// again. Once with the refusal injected into a real store, once on a real
// file system that is full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/app_usage_summary.h"
#include "engine/status.h"
#include "engine/store_access.h"
#include "engine/tick.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/open.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using domain::ActivityCode;

constexpr const char* kFull = "local database error: database or disk is full";

std::int64_t ms(base::DateTime at) { return base::to_millis(base::truncate_to_millis(at)); }

// What the tests do with an engine, whichever way its store refuses writes.
struct Member {
    engine::Engine& engine;
    support::FakeClock& clock;
    support::RecordingHooks& hooks;
    base::SodiumRandom& random;

    engine::Result<void> start() {
        return engine::switch_timer(engine, hooks, clock, random, /*pause=*/false);
    }
    engine::Result<void> pause() {
        return engine::switch_timer(engine, hooks, clock, random, /*pause=*/true);
    }
    engine::Result<std::vector<engine::TickNotice>> tick() {
        return engine::timer_step(engine, clock.now(), clock.monotonic(), 0, random);
    }
    engine::AgentStatus status() {
        auto status = engine::build_agent_status(engine, base::DateTime{}, "test");
        EXPECT_TRUE(status);
        return status.value_or(engine::AgentStatus{});
    }
    std::int64_t query_int(const std::string& sql) {
        auto db = engine::lock_store(engine);
        return support::query_int(**db, sql);
    }
    // The moments of the events with this code.
    std::vector<std::int64_t> events(ActivityCode code) {
        auto db = engine::lock_store(engine);
        auto listed = store::list_activity_events(**db, base::DateTime{}, base::DateTime::max());
        EXPECT_TRUE(listed);
        std::vector<std::int64_t> out;
        for (const auto& event : listed.value_or(std::vector<domain::ActivityEvent>{})) {
            if (event.code == code) out.push_back(ms(event.at));
        }
        return out;
    }

    // While the stop is held nothing records: no heartbeat moves the end, no
    // capture comes due, no sample is taken, and the status says the timer
    // is stopped and why the store did not take it.
    void expect_stopped_in_memory_while_the_store_refuses(std::int64_t last_beat) {
        EXPECT_FALSE(engine::timer_running(engine).value_or(true));
        EXPECT_FALSE(engine::should_sample_app_usage(engine).value_or(true));
        const auto shown = status();
        EXPECT_FALSE(shown.running);
        EXPECT_EQ(shown.sync_problem, kFull);
        // Long enough for a capture of the five-minute schedule to come due.
        for (int i = 0; i < 30; ++i) {
            clock.advance(15s);
            auto notices = tick();
            ASSERT_TRUE(notices);
            EXPECT_TRUE(notices->empty());
        }
        EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), last_beat);
        EXPECT_FALSE(status().running);
    }

    // Once the store takes writes, the next tick writes the stop at its own
    // moment, with its timer_paused event, and the problem leaves the status.
    void expect_written_at_the_next_tick(std::int64_t stop_at) {
        clock.advance(15s);
        ASSERT_TRUE(tick());
        EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
        EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), stop_at);
        EXPECT_EQ(events(ActivityCode::TimerPaused), std::vector{stop_at});
        const auto shown = status();
        EXPECT_FALSE(shown.running);
        EXPECT_EQ(shown.sync_problem, std::nullopt);
    }
};

class HeldStop : public ::testing::Test, public support::EngineFixture {
  protected:
    void SetUp() override { enroll({.capture_template = "every_5_min", .track_app_usage = true}); }

    // The store as a full disk leaves it: every change of an entry or an
    // event is refused with SQLite's own text.
    void refuse_writes() {
        exec(
            "CREATE TRIGGER full_update BEFORE UPDATE ON time_entries "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
            "CREATE TRIGGER full_insert BEFORE INSERT ON time_entries "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
            "CREATE TRIGGER full_events BEFORE INSERT ON activity_events "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    }
    void take_writes() {
        exec("DROP TRIGGER full_update; DROP TRIGGER full_insert; DROP TRIGGER full_events;");
    }

    // Running with one heartbeat written, then paused 5 s later on a store
    // that refuses it; answers the last heartbeat and the stop moment.
    std::pair<std::int64_t, std::int64_t> pause_on_a_refusing_store() {
        EXPECT_TRUE(member.start());
        clock.advance(15s);
        EXPECT_TRUE(member.tick());
        const std::int64_t beat = query_int("SELECT ended_at FROM time_entries");
        EXPECT_EQ(beat, ms(clock.now()));
        clock.advance(5s);
        refuse_writes();
        const std::int64_t stop_at = ms(clock.now());
        const auto paused = member.pause();
        EXPECT_TRUE(paused) << (paused ? "" : paused.error().user_text());
        return {beat, stop_at};
    }

    Member member{*engine, clock, hooks, random};
};

TEST_F(HeldStop, APauseTheStoreRefusesStopsAtOnceAndIsWrittenWithItsMomentLater) {
    const auto [beat, stop_at] = pause_on_a_refusing_store();
    EXPECT_EQ(hooks.wakes, 2);
    EXPECT_EQ(hooks.status_changes, 2);
    member.expect_stopped_in_memory_while_the_store_refuses(beat);
    // The store still has it as the last heartbeat left it.
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);

    // A second pause changes nothing and still answers as done.
    ASSERT_TRUE(member.pause());
    take_writes();
    member.expect_written_at_the_next_tick(stop_at);
    EXPECT_EQ(member.events(ActivityCode::TimerStarted).size(), 1u);
}

TEST_F(HeldStop, ARestartBeforeTheStopIsWrittenClosesTheEntryNoLaterThanTheStop) {
    const auto [beat, stop_at] = pause_on_a_refusing_store();
    member.expect_stopped_in_memory_while_the_store_refuses(beat);
    // The agent ends before any tick found room; the next start repairs.
    take_writes();
    auto reopened = store::open_store(dir / "data");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(support::query_int(*reopened, "SELECT is_running FROM time_entries"), 0);
    EXPECT_LE(support::query_int(*reopened, "SELECT ended_at FROM time_entries"), stop_at);
}

TEST_F(HeldStop, AStartWritesTheHeldStopFirstAndCannotBeginWithoutIt) {
    const auto [beat, stop_at] = pause_on_a_refusing_store();
    clock.advance(1min);
    const auto refused = member.start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().user_text(), kFull);
    EXPECT_FALSE(member.status().running);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 1);

    take_writes();
    clock.advance(1min);
    ASSERT_TRUE(member.start());
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries WHERE is_running = 0"), stop_at);
    EXPECT_EQ(query_int("SELECT started_at FROM time_entries WHERE is_running = 1"),
              ms(clock.now()));
    EXPECT_EQ(member.events(ActivityCode::TimerPaused), std::vector{stop_at});
    EXPECT_TRUE(member.status().running);
    EXPECT_EQ(member.status().sync_problem, std::nullopt);
}

TEST_F(HeldStop, AQuitTheStoreRefusesHoldsTheStopButDoesNotExit) {
    ASSERT_TRUE(member.start());
    refuse_writes();
    const auto quit = engine::quit_agent(*engine, hooks, clock);
    ASSERT_FALSE(quit);
    EXPECT_EQ(quit.error().user_text(), kFull);
    EXPECT_TRUE(hooks.exit_requests.empty());
    EXPECT_FALSE(member.status().running);
}

// --- A full file system -------------------------------------------------

// A tmpfs of its own, mounted for the test; where mounting is not allowed
// (not root) the test is skipped: the injected refusal above covers the
// engine's side there.
class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        base::init_sodium();
        disk = dir / "disk";
        std::filesystem::create_directories(disk);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") !=
            0) {
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
        }
        mounted = true;
        auto db = store::open_store(disk / "data");
        ASSERT_TRUE(db);
        engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
        auto locked = engine::lock_store(*engine);
        support::insert_enrollment(**locked, {.track_app_usage = true});
    }
    void TearDown() override {
        engine.reset();
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    }

    // Writes a file until the file system has no room left.
    void fill() {
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::array<char, 4096> block{};
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
    }
    void make_room() { std::filesystem::remove(disk / "filler"); }

    support::TempDir dir;
    std::filesystem::path disk;
    bool mounted = false;
    support::FakeClock clock;
    support::RecordingHooks hooks;
    base::SodiumRandom random;
    std::shared_ptr<engine::Engine> engine;
};

TEST_F(FullDisk, APauseOnAFullDiskStopsAtOnceAndIsWrittenWhenRoomIsMade) {
    Member member{*engine, clock, hooks, random};
    ASSERT_TRUE(member.start());
    clock.advance(15s);
    ASSERT_TRUE(member.tick());
    const std::int64_t beat = member.query_int("SELECT ended_at FROM time_entries");
    clock.advance(5s);
    fill();
    const std::int64_t stop_at = ms(clock.now());
    const auto paused = member.pause();
    ASSERT_TRUE(paused) << paused.error().user_text();
    member.expect_stopped_in_memory_while_the_store_refuses(beat);

    make_room();
    member.expect_written_at_the_next_tick(stop_at);
}

}  // namespace
