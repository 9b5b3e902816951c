// The status snapshot on a real store: every value that depends on the
// enrollment, the time entries, the notices and the agent's in-memory state.
#include "engine/status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/store_access.h"
#include "store/open.h"
#include "support/engine_fixture.h"

namespace {

using engine::AgentStatus;
using engine::CaptureState;
using engine::UpdateStatus;
using support::ms_at;
using namespace std::chrono_literals;

constexpr const char* kVersion = "0.6.8";
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;

base::DateTime at_ms(std::int64_t ms) { return *base::datetime_from_millis(ms); }

const base::DateTime kDayStart = at_ms(ms_at(0, 0));

struct Entry {
    std::int64_t start_ms;
    std::int64_t end_ms;
    bool running = false;
    std::optional<std::string> note = std::nullopt;
    int revision = 1;
    int synced_revision = 0;
    std::optional<std::string> rejected_reason = std::nullopt;
};

class Snapshot : public support::EngineFixture {
  public:
    void add(const Entry& e) {
        auto db = engine::store_of(*engine).lock();
        const std::string id = "00000000-0000-4000-8000-" + fmt_id(++entries_);
        auto done = (*db)->execute(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, revision, "
            "synced_revision, rejected_reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            id, e.start_ms, e.end_ms, static_cast<std::int64_t>(e.running), e.note, e.revision,
            e.synced_revision, e.rejected_reason);
        ASSERT_TRUE(done) << done.error().debug_text();
    }
    void server_totals(std::int64_t as_of_ms, std::optional<std::int64_t> day_seconds) {
        auto db = engine::store_of(*engine).lock();
        auto done = (*db)->execute(
            "INSERT OR REPLACE INTO server_totals (id, week_start, month_start, week_seconds, "
            "month_seconds, as_of, day_seconds) VALUES (1, 0, 0, 0, 0, ?1, ?2)",
            as_of_ms, day_seconds);
        ASSERT_TRUE(done) << done.error().debug_text();
    }
    void with_state(const std::function<void(engine::EngineState&)>& change) {
        auto state = engine->state.lock();
        change(**state);
    }
    AgentStatus snapshot(base::DateTime day_start = kDayStart) {
        auto status = engine::build_agent_status(*engine, day_start, kVersion);
        if (!status) {
            ADD_FAILURE() << status.error().debug_text();
            return {};
        }
        return *status;
    }

  private:
    static std::string fmt_id(int n) {
        std::string digits = std::to_string(n);
        return std::string(12 - digits.size(), '0') + digits;
    }
    int entries_ = 0;
};

struct StatusCase {
    const char* name;
    std::function<void(Snapshot&)> arrange;
    std::function<void(const AgentStatus&)> check;
};

void enrolled(Snapshot& s) { s.enroll(); }

const std::vector<StatusCase> kStatusCases{
    {"not enrolled", [](Snapshot&) {},
     [](const AgentStatus& st) {
         EXPECT_FALSE(st.enrolled);
         EXPECT_EQ(st.organization_name, std::nullopt);
         EXPECT_EQ(st.member_name, std::nullopt);
         EXPECT_EQ(st.server_host, std::nullopt);
         EXPECT_EQ(st.fingerprint, std::nullopt);
         EXPECT_EQ(st.capture_template, std::nullopt);
         EXPECT_EQ(st.capture_state, CaptureState::Off);
         EXPECT_EQ(st.app_usage, engine::AppUsageState::Off);
         EXPECT_FALSE(st.running);
         EXPECT_EQ(st.note, std::nullopt);
         EXPECT_EQ(st.connection, engine::Connection::Online);
         EXPECT_EQ(st.state_problem, std::nullopt);
         EXPECT_EQ(st.update, UpdateStatus::None);
         EXPECT_FALSE(st.name_notice);
         EXPECT_EQ(st.auto_stop, std::nullopt);
         EXPECT_EQ(st.version, "0.6.8");
     }},
    {"not enrolled with the key changed",
     [](Snapshot& s) { s.with_state([](auto& st) { st.key_changed = true; }); },
     [](const AgentStatus& st) {
         EXPECT_EQ(st.capture_state, CaptureState::KeyChanged);
         EXPECT_EQ(st.app_usage, engine::AppUsageState::Off);
     }},
    {"enrolled", enrolled,
     [](const AgentStatus& st) {
         EXPECT_TRUE(st.enrolled);
         EXPECT_EQ(st.organization_name, "Quenmarlo Labs");
         EXPECT_EQ(st.member_name, "Ada");
         EXPECT_EQ(st.server_host, "tracker.example.test");
         // BLAKE2b-128 of 32 bytes 0x42, computed independently.
         EXPECT_EQ(st.fingerprint, "f312 b18d 0eed e66c 9793 ca10 648e aa8b");
         EXPECT_EQ(st.capture_template, "every_5_min");
         EXPECT_EQ(st.capture_state, CaptureState::Active);
         EXPECT_EQ(st.app_usage, engine::AppUsageState::Off);
     }},
    {"enrolled with app usage", [](Snapshot& s) { s.enroll({.track_app_usage = true}); },
     [](const AgentStatus& st) { EXPECT_EQ(st.app_usage, engine::AppUsageState::On); }},
    {"app usage with the key changed",
     [](Snapshot& s) {
         s.enroll({.track_app_usage = true});
         s.with_state([](auto& st) { st.key_changed = true; });
     },
     [](const AgentStatus& st) {
         EXPECT_EQ(st.app_usage, engine::AppUsageState::Off);
         EXPECT_EQ(st.capture_state, CaptureState::KeyChanged);
     }},
    {"time only template", [](Snapshot& s) { s.enroll({.capture_template = "time_only"}); },
     [](const AgentStatus& st) { EXPECT_EQ(st.capture_state, CaptureState::Off); }},
    {"no capture permission",
     [](Snapshot& s) {
         s.enroll();
         s.with_state([](auto& st) { st.capture_access = engine::CaptureAccess::NoPermission; });
     },
     [](const AgentStatus& st) { EXPECT_EQ(st.capture_state, CaptureState::NoPermission); }},
    {"wayland",
     [](Snapshot& s) {
         s.enroll();
         s.with_state(
             [](auto& st) { st.capture_access = engine::CaptureAccess::WaylandUnsupported; });
     },
     [](const AgentStatus& st) { EXPECT_EQ(st.capture_state, CaptureState::WaylandUnsupported); }},
    {"running entry shows its own note, not the draft",
     [](Snapshot& s) {
         s.enroll();
         s.add({ms_at(9, 0), ms_at(9, 30), true, "design review"});
     },
     [](const AgentStatus& st) {
         EXPECT_TRUE(st.running);
         EXPECT_EQ(st.started_at, at_ms(ms_at(9, 0)));
         EXPECT_EQ(st.note, "design review");
         EXPECT_EQ(st.today_seconds, 1800u);
     }},
    {"running entry without a note shows none",
     [](Snapshot& s) {
         s.enroll();
         s.add({ms_at(9, 0), ms_at(9, 30), true});
         s.with_state([](auto& st) { st.note_draft = "draft"; });
     },
     [](const AgentStatus& st) { EXPECT_EQ(st.note, std::nullopt); }},
    {"no entry shows the trimmed draft",
     [](Snapshot& s) { s.with_state([](auto& st) { st.note_draft = "  next task \n"; }); },
     [](const AgentStatus& st) { EXPECT_EQ(st.note, "next task"); }},
    {"a draft of blanks is no note",
     [](Snapshot& s) { s.with_state([](auto& st) { st.note_draft = "   "; }); },
     [](const AgentStatus& st) { EXPECT_EQ(st.note, std::nullopt); }},
    {"in-memory state is copied",
     [](Snapshot& s) {
         s.with_state([](auto& st) {
             st.local_problem = domain::StateProblem::CredentialMissing;
             st.connection_state = engine::Connection::ServerUnavailable;
             st.device_revoked = true;
             st.last_problem = "The server could not be reached.";
             st.last_capture_at = at_ms(ms_at(8, 15));
             st.rename_state = 2;
         });
     },
     [](const AgentStatus& st) {
         EXPECT_EQ(st.state_problem, domain::StateProblem::CredentialMissing);
         EXPECT_EQ(st.connection, engine::Connection::ServerUnavailable);
         EXPECT_TRUE(st.device_revoked);
         EXPECT_EQ(st.sync_problem, "The server could not be reached.");
         EXPECT_EQ(st.last_capture_at, at_ms(ms_at(8, 15)));
         EXPECT_EQ(st.rename, 2);
     }},
    {"name notice due",
     [](Snapshot& s) { s.exec("INSERT INTO notices VALUES ('vostrel_halyx_name', 'due')"); },
     [](const AgentStatus& st) { EXPECT_TRUE(st.name_notice); }},
    {"name notice seen",
     [](Snapshot& s) { s.exec("INSERT INTO notices VALUES ('vostrel_halyx_name', 'seen')"); },
     [](const AgentStatus& st) { EXPECT_FALSE(st.name_notice); }},
    {"auto stop",
     [](Snapshot& s) {
         s.exec("INSERT INTO auto_stop VALUES (1, 'idle', " + std::to_string(ms_at(11, 0)) +
                ", 7)");
     },
     [](const AgentStatus& st) {
         ASSERT_TRUE(st.auto_stop);
         EXPECT_EQ(st.auto_stop->reason, domain::AutoStopReason::Idle);
         EXPECT_EQ(st.auto_stop->at, at_ms(ms_at(11, 0)));
         EXPECT_EQ(st.auto_stop->idle_minutes, 7u);
     }},
    {"online: only the running entry's heartbeat pending counts nothing",
     [](Snapshot& s) { s.add({ms_at(9, 0), ms_at(9, 30), true, std::nullopt, 3, 2}); },
     [](const AgentStatus& st) { EXPECT_EQ(st.pending.entries, 0u); }},
    {"offline: the same heartbeat counts",
     [](Snapshot& s) {
         s.add({ms_at(9, 0), ms_at(9, 30), true, std::nullopt, 3, 2});
         s.with_state([](auto& st) { st.connection_state = engine::Connection::Offline; });
     },
     [](const AgentStatus& st) { EXPECT_EQ(st.pending.entries, 1u); }},
    {"online: a never-uploaded running entry counts",
     [](Snapshot& s) {
         s.add({ms_at(9, 0), ms_at(9, 30), true});
         s.add({ms_at(7, 0), ms_at(8, 0)});
         s.add({ms_at(6, 0), ms_at(6, 30), false, std::nullopt, 2, 2});
         s.add({ms_at(5, 0), ms_at(5, 30), false, std::nullopt, 1, 0, "invalid_interval"});
     },
     [](const AgentStatus& st) { EXPECT_EQ(st.pending.entries, 2u); }},
};

TEST(StatusSnapshot, ValuesFollowTheState) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        Snapshot s;
        c.arrange(s);
        c.check(s.snapshot());
    }
}

struct UpdateCase {
    const char* name;
    engine::UpdateReadiness readiness;
    bool running;
    std::string draft;
    std::optional<std::string> saved;
    UpdateStatus expected;
};

TEST(StatusSnapshot, UpdateReadinessWaitsForWhatHoldsTheInstall) {
    using R = engine::UpdateReadiness;
    const std::vector<UpdateCase> cases{
        {"nothing ready", R::None, true, "x", std::nullopt, UpdateStatus::None},
        {"running", R::ReadyAndHeld, true, "", std::nullopt, UpdateStatus::WaitsForPause},
        {"blank draft", R::ReadyAndHeld, false, "   ", std::nullopt, UpdateStatus::WaitsForClose},
        {"draft equals saved note", R::ReadyAndHeld, false, " fix ", "fix",
         UpdateStatus::WaitsForClose},
        {"draft without saved note", R::ReadyAndHeld, false, "fix", std::nullopt,
         UpdateStatus::WaitsForNote},
        {"draft differs in case", R::ReadyAndHeld, false, "Fix", "fix", UpdateStatus::WaitsForNote},
        {"reinstall", R::Reinstall, false, "", std::nullopt, UpdateStatus::Reinstall},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot s;
        if (c.running) s.add({ms_at(9, 0), ms_at(9, 5), true});
        s.with_state([&](engine::EngineState& st) {
            st.update_readiness = c.readiness;
            st.note_draft = c.draft;
            st.saved_note = c.saved;
        });
        EXPECT_EQ(s.snapshot().update, c.expected);
    }
}

TEST(StatusSnapshot, RejectedEntriesOfTheLastSixDaysOldestFirst) {
    Snapshot s;
    const std::int64_t window_start = ms_at(0, 0) - 6 * kDay;
    s.add(
        {window_start - 2000, window_start - 1000, false, std::nullopt, 1, 0, "time_entry_frozen"});
    s.add({ms_at(9, 0), ms_at(10, 0), false, "late", 1, 0, "something_new"});
    s.add({window_start - kHour, window_start, false, std::nullopt, 1, 0, "time_entry_overlap"});
    s.add({ms_at(11, 0), ms_at(12, 0)});  // accepted: not listed

    const AgentStatus st = s.snapshot();
    ASSERT_EQ(st.rejected.size(), 2u);
    EXPECT_EQ(st.rejected[0].entry.ended_at, at_ms(window_start));
    EXPECT_EQ(st.rejected[0].reason, domain::RejectionReason::Overlap);
    EXPECT_EQ(st.rejected[1].reason, domain::RejectionReason::Other);
    EXPECT_EQ(st.rejected[1].entry.note, "late");
}

struct TodayCase {
    const char* name;
    std::vector<Entry> entries;
    std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> server;  // as of, day
    std::uint64_t expected;
};

TEST(StatusSnapshot, TodaySecondsJoinTheServerDayWithLocalTime) {
    const std::vector<TodayCase> cases{
        {"entry across midnight counts from the day start",
         {{ms_at(0, 0) - 10 * 60'000, ms_at(0, 10)}},
         std::nullopt,
         600},
        {"under a second counts nothing", {{ms_at(9, 0), ms_at(9, 0) + 900}}, std::nullopt, 0},
        {"fractions are dropped", {{ms_at(9, 0), ms_at(9, 0) + 2999}}, std::nullopt, 2},
        {"rejected entries do not count",
         {{ms_at(9, 0), ms_at(10, 0), false, std::nullopt, 1, 0, "time_entry_overlap"}},
         std::nullopt,
         0},
        {"server day plus what came after its as-of time",
         {{ms_at(9, 30), ms_at(10, 30)}},
         std::pair{ms_at(10, 0), 3600},
         3600 + 1800},
        {"server figure from yesterday is ignored",
         {{ms_at(9, 30), ms_at(10, 30)}},
         std::pair{ms_at(0, 0) - 60'000, 9000},
         3600},
        {"server row without day seconds is ignored",
         {{ms_at(9, 30), ms_at(10, 30)}},
         std::pair{ms_at(10, 0), std::nullopt},
         3600},
        {"as of exactly the day start is used",
         {{ms_at(9, 30), ms_at(10, 30)}},
         std::pair{ms_at(0, 0), 100},
         100 + 3600},
        {"a negative server figure does not go below zero", {}, std::pair{ms_at(10, 0), -50}, 0},
    };
    for (const TodayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot s;
        for (const Entry& e : c.entries) s.add(e);
        if (c.server) s.server_totals(c.server->first, c.server->second);
        EXPECT_EQ(s.snapshot().today_seconds, c.expected);
    }
}

TEST(StatusSnapshot, TheFloorHoldsTodayWhileUploadsWaitAndOnlyForThatDay) {
    Snapshot s;
    s.add({ms_at(8, 0), ms_at(9, 0)});
    EXPECT_EQ(s.snapshot().today_seconds, 3600u);

    // The entry shrinks (an edit arrives) while it still waits for upload:
    // the figure must not go down under the member's eyes.
    s.exec("UPDATE time_entries SET ended_at = " + std::to_string(ms_at(8, 30)) + ", revision = 2");
    EXPECT_EQ(s.snapshot().today_seconds, 3600u);

    // Another day is not held up by today's floor.
    EXPECT_EQ(s.snapshot(kDayStart + 1h).today_seconds, 1800u);
    EXPECT_EQ(s.snapshot().today_seconds, 1800u);

    // Once uploaded, the floor no longer applies.
    s.exec("UPDATE time_entries SET ended_at = " + std::to_string(ms_at(8, 10)) +
           ", synced_revision = revision");
    EXPECT_EQ(s.snapshot().today_seconds, 600u);
    s.with_state([](engine::EngineState& st) {
        ASSERT_TRUE(st.today_floor);
        EXPECT_EQ(st.today_floor->day_start, kDayStart);
        EXPECT_EQ(st.today_floor->seconds, 600u);
    });
}

TEST(StatusSnapshot, AFailedSnapshotCachesNothing) {
    Snapshot s;
    s.add({ms_at(8, 0), ms_at(9, 0)});
    ASSERT_EQ(s.snapshot().today_seconds, 3600u);
    s.exec(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES "
        "('00000000-0000-4000-8000-0000000000ff', 253402300800000, 253402300800000, 0)");
    auto failed = engine::build_agent_status(*s.engine, kDayStart + 1h, kVersion);
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().store(), nullptr);
    EXPECT_EQ(store::state_problem_of(*failed.error().store()),
              domain::StateProblem::DatabaseUnreadable);
    s.with_state([](engine::EngineState& st) { EXPECT_EQ(st.today_floor->day_start, kDayStart); });
}

TEST(StatusSnapshot, AnEnrollmentThatIsNotAllowedFails) {
    Snapshot s;
    s.enroll({.server_url = "http://tracker.example.test"});
    auto failed = engine::build_agent_status(*s.engine, kDayStart, kVersion);
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().store(), nullptr);
    EXPECT_EQ(failed.error().store()->kind(), domain::StoreError::Kind::ServerNotAllowed);
}

TEST(KeyFingerprint, IsBlake2bInEightGroupsOfFour) {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    const std::string fingerprint = engine::key_fingerprint(key);
    EXPECT_EQ(fingerprint, "f39a 2cad 5841 1cd4 9f57 7e50 86b8 031f");
    EXPECT_EQ(fingerprint.size(), 39u);
}

TEST(ServerHost, IsTheHostAlone) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://tracker.example.test", "tracker.example.test"},
        {"https://tracker.example.test:8443", "tracker.example.test"},
        {"https://user@tracker.example.test/path?q=1", "tracker.example.test"},
        {"https://[::1]:8443", "[::1]"},
        {"", ""},
        {"not an address", ""},
    };
    for (const auto& [address, host] : cases)
        EXPECT_EQ(engine::server_host(address), host) << address;
}

TEST(StatusTexts, EveryValueHasItsWord) {
    EXPECT_EQ(engine::capture_state_text(CaptureState::WaylandUnsupported), "wayland_unsupported");
    EXPECT_EQ(engine::update_status_text(UpdateStatus::WaitsForNote), "waits_for_note");
    EXPECT_EQ(engine::connection_text(engine::Connection::ServerUnavailable), "server_unavailable");
    EXPECT_EQ(engine::rename_state_text(0), "none");
    EXPECT_EQ(engine::rename_state_text(3), "old_copy_stuck");
    EXPECT_EQ(engine::rename_state_text(9), "none");
}

}  // namespace
