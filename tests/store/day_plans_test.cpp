// Stored day plans and the reading of routines.
#include "store/day_plans.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using namespace std::chrono;
using plan::PlanOrigin;
using store_test::kind_of;
using store_test::run;
using store_test::StoreTest;
using support::query_int;
using support::query_text;
using Kind = domain::StoreError::Kind;

constexpr year_month_day kDay = year{2026} / December / 14;
constexpr const char* kRoutine = "7d3e9c10-5555-4abc-8def-000000000001";
constexpr const char* kOther = "7d3e9c10-6666-4abc-8def-000000000002";

plan::Blocks some_blocks(std::uint32_t start) {
    return {plan::Block{.id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162",
                        .name = "Focus",
                        .start = start,
                        .end = start + 60}};
}

class DayPlans : public StoreTest {
  protected:
    void upsert(const PlanOrigin& origin, std::uint32_t start = 540, minutes offset = minutes{60}) {
        auto done = store::upsert_day_plan(db_, kDay, offset, some_blocks(start), origin);
        ASSERT_TRUE(done) << done.error().debug_text();
    }
    std::optional<std::string> routine_id() {
        return query_text(db_, "SELECT routine_id FROM day_plans");
    }
    std::int64_t edited() { return query_int(db_, "SELECT edited FROM day_plans"); }
    std::int64_t revision() { return query_int(db_, "SELECT revision FROM day_plans"); }
};

TEST_F(DayPlans, EveryUpsertRaisesTheRevisionAndTheOriginDecidesRoutineAndEdited) {
    upsert(PlanOrigin::keep());
    EXPECT_EQ(query_text(db_, "SELECT day FROM day_plans"), "2026-12-14");
    EXPECT_EQ(routine_id(), std::nullopt);
    EXPECT_EQ(edited(), 0);
    EXPECT_EQ(revision(), 1);
    EXPECT_EQ(query_int(db_, "SELECT synced_revision FROM day_plans"), 0);

    // The upload has caught up with revision 1.
    run(db_, "UPDATE day_plans SET synced_revision = 1");

    upsert(PlanOrigin::from_routine(kRoutine), 600);
    EXPECT_EQ(routine_id(), kRoutine);
    EXPECT_EQ(edited(), 0);
    EXPECT_EQ(revision(), 2);

    upsert(PlanOrigin::keep(), 660, minutes{-300});
    EXPECT_EQ(routine_id(), kRoutine);
    EXPECT_EQ(edited(), 0);
    EXPECT_EQ(revision(), 3);
    EXPECT_EQ(query_int(db_, "SELECT synced_revision FROM day_plans"), 1);
    EXPECT_EQ(query_int(db_, "SELECT offset_minutes FROM day_plans"), -300);
    EXPECT_EQ(query_text(db_, "SELECT blocks FROM day_plans"),
              plan::blocks_to_json(some_blocks(660)));

    upsert(PlanOrigin::edited());
    EXPECT_EQ(routine_id(), std::nullopt);
    EXPECT_EQ(edited(), 1);
    EXPECT_EQ(revision(), 4);

    upsert(PlanOrigin::keep());
    EXPECT_EQ(edited(), 1);
    EXPECT_EQ(revision(), 5);
}

TEST_F(DayPlans, ARoutineIdIsStoredInItsCanonicalForm) {
    upsert(PlanOrigin::from_routine("7D3E9C10-5555-4ABC-8DEF-000000000001"));
    EXPECT_EQ(routine_id(), kRoutine);
}

TEST_F(DayPlans, TheStoredPlanReadsBack) {
    auto none = store::query_day_plan(db_, kDay);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    ASSERT_TRUE(store::upsert_day_plan(db_, kDay, minutes{0}, {}, PlanOrigin::edited()));
    EXPECT_EQ(query_text(db_, "SELECT blocks FROM day_plans"), "[]");

    upsert(PlanOrigin::from_routine(kRoutine));
    auto stored = store::query_day_plan(db_, kDay);
    ASSERT_TRUE(stored) << stored.error().debug_text();
    ASSERT_TRUE(*stored);
    EXPECT_EQ((*stored)->blocks, some_blocks(540));
    EXPECT_EQ((*stored)->routine_id, kRoutine);
    EXPECT_FALSE((*stored)->edited);

    auto other_day = store::query_day_plan(db_, year{2026} / December / 15);
    ASSERT_TRUE(other_day);
    EXPECT_FALSE(*other_day);
}

TEST_F(DayPlans, DamagedRowsAreRefused) {
    struct Case {
        const char* name;
        const char* change;
        bool hurts_listing;
        bool hurts_query;
    };
    const Case cases[] = {
        {"offset of 1,560", "UPDATE day_plans SET offset_minutes = 1560", true, false},
        {"offset of -1,560", "UPDATE day_plans SET offset_minutes = -1560", true, false},
        {"offset beyond 32 bits", "UPDATE day_plans SET offset_minutes = 4294967356", true, false},
        {"blocks not JSON", "UPDATE day_plans SET blocks = '[{'", true, true},
        {"day not a date", "UPDATE day_plans SET day = '2026-02-30'", true, false},
        {"routine not a UUID", "UPDATE day_plans SET routine_id = 'morning'", false, true},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM day_plans");
        upsert(PlanOrigin::keep());
        run(db_, c.change);
        const auto listing = kind_of(store::unsynced_day_plans(db_));
        EXPECT_EQ(listing, c.hurts_listing ? std::optional(Kind::InvalidRow) : std::nullopt)
            << c.name;
        const auto query = kind_of(store::query_day_plan(db_, kDay));
        EXPECT_EQ(query, c.hurts_query ? std::optional(Kind::InvalidRow) : std::nullopt) << c.name;
    }
}

TEST_F(DayPlans, ListingsForUploadAndForARangeOfDays) {
    for (const auto day :
         {year{2026} / December / 16, year{2026} / December / 14, year{2026} / December / 20}) {
        ASSERT_TRUE(
            store::upsert_day_plan(db_, day, minutes{-90}, some_blocks(480), PlanOrigin::keep()));
    }
    run(db_, "UPDATE day_plans SET synced_revision = 1 WHERE day = '2026-12-20'");

    auto unsynced = store::unsynced_day_plans(db_);
    ASSERT_TRUE(unsynced) << unsynced.error().debug_text();
    ASSERT_EQ(unsynced->size(), 2u);
    EXPECT_EQ((*unsynced)[0].day, year{2026} / December / 14);
    EXPECT_EQ((*unsynced)[1].day, year{2026} / December / 16);
    EXPECT_EQ((*unsynced)[0].offset, minutes{-90});
    EXPECT_EQ((*unsynced)[0].blocks, some_blocks(480));
    EXPECT_EQ((*unsynced)[0].revision, 1);

    auto range =
        store::day_plans_between(db_, year{2026} / December / 15, year{2026} / December / 20);
    ASSERT_TRUE(range);
    ASSERT_EQ(range->size(), 2u);
    EXPECT_EQ((*range)[0].day, year{2026} / December / 16);
    EXPECT_EQ((*range)[1].day, year{2026} / December / 20);
}

TEST_F(DayPlans, RoutinesReadInNameOrderWithCapitalsFirst) {
    const std::string blocks = plan::blocks_to_json(some_blocks(540));
    auto add = [&](const char* id, const char* name, std::int64_t days) {
        auto done =
            db_.execute("INSERT INTO routines (id, name, days, blocks) VALUES (?1, ?2, ?3, ?4)", id,
                        name, days, blocks);
        ASSERT_TRUE(done) << done.error().debug_text();
    };
    add(kRoutine, "alpha", 0b0000001);
    add(kOther, "Zeta", 0b1000001);

    auto routines = store::query_routines(db_);
    ASSERT_TRUE(routines) << routines.error().debug_text();
    ASSERT_EQ(routines->size(), 2u);
    EXPECT_EQ((*routines)[0].name, "Zeta");
    EXPECT_EQ((*routines)[0].id, kOther);
    EXPECT_TRUE((*routines)[0].covers(6));
    EXPECT_FALSE((*routines)[1].covers(6));
    EXPECT_EQ((*routines)[1].blocks, some_blocks(540));

    run(db_, "UPDATE routines SET days = 256 WHERE name = 'alpha'");
    EXPECT_EQ(kind_of(store::query_routines(db_)), Kind::Database);
    run(db_, "UPDATE routines SET days = 1, blocks = 'x' WHERE name = 'alpha'");
    EXPECT_EQ(kind_of(store::query_routines(db_)), Kind::InvalidRow);
    run(db_, "UPDATE routines SET blocks = '[]', id = 'r-1' WHERE name = 'alpha'");
    EXPECT_EQ(kind_of(store::query_routines(db_)), Kind::InvalidRow);
}

}  // namespace
