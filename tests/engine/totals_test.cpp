// The week and month totals on a real store: where the figure comes from and
// how the server's figure joins the local entries.
#include "engine/totals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/notices.h"
#include "engine/store_access.h"
#include "store/notices.h"
#include "support/engine_fixture.h"

namespace {

using domain::TotalsPeriod;
using engine::TotalsSource;
using namespace std::chrono;

constexpr std::int64_t kHour = 3'600'000;

std::int64_t ms_on(year_month_day day, int hour, int minute = 0) {
    return duration_cast<milliseconds>(
               (sys_days{day} + hours{hour} + minutes{minute}).time_since_epoch())
        .count();
}

base::DateTime at_ms(std::int64_t ms) { return *base::datetime_from_millis(ms); }

// The week of Monday 2026-12-14, in the month of December 2026.
constexpr year_month_day kMonday = year{2026} / December / 14;
constexpr year_month_day kWednesday = year{2026} / December / 16;
constexpr year_month_day kFirst = year{2026} / December / 1;
constexpr year_month_day kSunday = year{2026} / December / 13;
const engine::TotalsRange kWindow{at_ms(ms_on(kMonday, 0)), at_ms(ms_on(kFirst, 0))};

class Totals : public support::EngineFixture {
  public:
    void entry(std::int64_t start_ms, std::int64_t end_ms, bool synced = true,
               const char* rejected = nullptr) {
        auto db = engine::store_of(*engine).lock();
        const std::string id =
            "00000000-0000-4000-8000-" + std::string(10, '0') + std::to_string(10 + ++entries_);
        auto done = (*db)->execute(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
            "synced_revision, rejected_reason) VALUES (?1, ?2, ?3, 0, 1, ?4, ?5)",
            id, start_ms, end_ms, synced ? 1 : 0,
            rejected ? std::optional<std::string>(rejected) : std::nullopt);
        ASSERT_TRUE(done) << done.error().debug_text();
    }
    void server_row(std::int64_t week_start_ms, std::int64_t month_start_ms, std::int64_t as_of_ms,
                    std::int64_t week_seconds, std::int64_t month_seconds) {
        auto db = engine::store_of(*engine).lock();
        auto done = (*db)->execute(
            "INSERT OR REPLACE INTO server_totals (id, week_start, month_start, week_seconds, "
            "month_seconds, as_of, day_seconds) VALUES (1, ?1, ?2, ?3, ?4, ?5, NULL)",
            week_start_ms, month_start_ms, week_seconds, month_seconds, as_of_ms);
        ASSERT_TRUE(done) << done.error().debug_text();
    }
    void matching_row(std::int64_t as_of_ms, std::int64_t week, std::int64_t month) {
        server_row(ms_on(kMonday, 0), ms_on(kFirst, 0), as_of_ms, week, month);
    }
    engine::AgentTotals totals(bool fetched = true) {
        auto result = engine::load_agent_totals(*engine, kWindow, fetched);
        if (!result) {
            ADD_FAILURE() << result.error().debug_text();
            return {};
        }
        return *result;
    }

  private:
    int entries_ = 0;
};

TEST(TotalsFigure, NoServerRowCountsThisComputerFromThePeriodStart) {
    Totals t;
    t.entry(ms_on(kSunday, 23), ms_on(kMonday, 1));  // counts from Monday 00:00
    t.entry(ms_on(kWednesday, 9), ms_on(kWednesday, 10));
    t.entry(ms_on(kWednesday, 11), ms_on(kWednesday, 12), true, "time_entry_overlap");
    t.entry(ms_on(kFirst, 9), ms_on(kFirst, 10));  // before the week, in the month
    const auto week = t.totals();
    EXPECT_EQ(week.period, TotalsPeriod::Week);
    EXPECT_EQ(week.seconds, 3600 + 3600);
    EXPECT_EQ(week.source, TotalsSource::ThisComputer);
    EXPECT_EQ(week.as_of, std::nullopt);

    ASSERT_TRUE(engine::save_totals_period(*t.engine, TotalsPeriod::Month));
    const auto month = t.totals();
    EXPECT_EQ(month.period, TotalsPeriod::Month);
    EXPECT_EQ(month.seconds, 3600 + 3600 + 3600 + 3600);
}

TEST(TotalsFigure, AMatchingRowAddsWhatThisComputerRecordedSinceItsAsOfTime) {
    Totals t;
    const std::int64_t as_of = ms_on(kWednesday, 12);
    t.matching_row(as_of, 36'000, 90'000);
    t.entry(ms_on(kWednesday, 11), ms_on(kWednesday, 13));  // half after the as-of time
    t.entry(ms_on(kWednesday, 8), ms_on(kWednesday, 9));    // already in the server figure
    const auto week = t.totals();
    EXPECT_EQ(week.seconds, 36'000 + 3600);
    EXPECT_EQ(week.source, TotalsSource::AllComputers);
    EXPECT_EQ(week.as_of, at_ms(as_of));

    ASSERT_TRUE(engine::save_totals_period(*t.engine, TotalsPeriod::Month));
    EXPECT_EQ(t.totals().seconds, 90'000 + 3600);
}

TEST(TotalsFigure, AnAsOfTimeBeforeThePeriodCountsFromThePeriodStart) {
    Totals t;
    t.matching_row(ms_on(kSunday, 12), 0, 50'000);
    t.entry(ms_on(kSunday, 23), ms_on(kMonday, 1));
    EXPECT_EQ(t.totals().seconds, 3600);
    ASSERT_TRUE(engine::save_totals_period(*t.engine, TotalsPeriod::Month));
    EXPECT_EQ(t.totals().seconds, 50'000 + 2 * 3600);
}

TEST(TotalsFigure, ARowForAnotherWindowIsIgnoredWhicheverPeriodIsShown) {
    Totals t;
    // Same week, but fetched for November: the front end moved to a new month.
    t.server_row(ms_on(kMonday, 0), ms_on(year{2026} / November / 1, 0), ms_on(kWednesday, 12),
                 36'000, 90'000);
    t.entry(ms_on(kWednesday, 11), ms_on(kWednesday, 13));
    const auto week = t.totals();
    EXPECT_EQ(week.seconds, 2 * 3600);
    EXPECT_EQ(week.source, TotalsSource::ThisComputer);
    EXPECT_EQ(week.as_of, std::nullopt);

    t.server_row(ms_on(kMonday, 0) + kHour, ms_on(kFirst, 0), ms_on(kWednesday, 12), 36'000,
                 90'000);
    ASSERT_TRUE(engine::save_totals_period(*t.engine, TotalsPeriod::Month));
    EXPECT_EQ(t.totals().source, TotalsSource::ThisComputer);
}

struct SourceCase {
    const char* name;
    engine::Connection connection;
    bool waiting;
    bool problem;
    bool fetched;
    TotalsSource expected;
};

TEST(TotalsSourceOf, TheConnectionTheUploadsAndTheLastFetchDecide) {
    using C = engine::Connection;
    const std::vector<SourceCase> cases{
        {"uploading even when the last fetch failed", C::Online, true, false, false,
         TotalsSource::Uploading},
        {"waiting with a state problem, fetched", C::Online, true, true, true,
         TotalsSource::AllComputers},
        {"waiting with a state problem, not fetched", C::Online, true, true, false,
         TotalsSource::Offline},
        {"nothing waits, fetched", C::Online, false, false, true, TotalsSource::AllComputers},
        {"nothing waits, not fetched", C::Online, false, false, false, TotalsSource::Offline},
        {"offline even when fetched", C::Offline, false, false, true, TotalsSource::Offline},
        {"server unavailable", C::ServerUnavailable, true, false, true,
         TotalsSource::ServerUnavailable},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Totals t;
        t.matching_row(ms_on(kWednesday, 12), 100, 200);
        if (c.waiting) t.entry(ms_on(kWednesday, 13), ms_on(kWednesday, 14), /*synced=*/false);
        {
            auto state = t.engine->state.lock();
            (*state)->connection_state = c.connection;
            if (c.problem) (*state)->local_problem = domain::StateProblem::CredentialMissing;
        }
        const auto totals = t.totals(c.fetched);
        EXPECT_EQ(totals.source, c.expected);
        EXPECT_EQ(totals.seconds, 100 + (c.waiting ? 3600 : 0));
    }
}

TEST(TotalsSourceOf, TheRunningEntrysHeartbeatAloneIsNotAnUpload) {
    Totals t;
    t.matching_row(ms_on(kWednesday, 12), 100, 200);
    t.exec(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
        "synced_revision) VALUES ('00000000-0000-4000-8000-000000000001', " +
        std::to_string(ms_on(kWednesday, 13)) + ", " + std::to_string(ms_on(kWednesday, 14)) +
        ", 1, 3, 2)");
    EXPECT_EQ(t.totals(/*fetched=*/true).source, TotalsSource::AllComputers);
}

TEST(TotalsPeriodPreference, OnlyTheExactTextMonthReadsAsMonth) {
    const std::vector<std::pair<std::optional<std::string>, TotalsPeriod>> cases{
        {std::nullopt, TotalsPeriod::Week}, {"week", TotalsPeriod::Week},
        {"weekly", TotalsPeriod::Week},     {"Month", TotalsPeriod::Week},
        {"month", TotalsPeriod::Month},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.value_or("(no row)"));
        Totals t;
        if (stored) t.exec("INSERT INTO preferences VALUES (1, '" + *stored + "')");
        auto db = engine::store_of(*t.engine).lock();
        auto period = store::read_totals_period(**db);
        ASSERT_TRUE(period);
        EXPECT_EQ(*period, expected);
    }
}

TEST(TotalsFigure, AnUnreadableEntryFailsTheCommand) {
    Totals t;
    t.exec(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES "
        "('not-a-uuid', 0, 253402300800000, 0)");
    auto result = engine::load_agent_totals(*t.engine, kWindow, true);
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().store(), nullptr);
    EXPECT_EQ(result.error().store()->kind(), domain::StoreError::Kind::InvalidRow);
}

}  // namespace
