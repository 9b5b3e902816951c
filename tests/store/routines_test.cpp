// The routines table as routine files use it: saving and deleting one
// routine, the exchange records beside imported ones, and an import written
// all at once or not at all.
#include "store/routines.h"

#include <gtest/gtest.h>

#include "query_fixture.h"
#include "store/day_plans.h"

namespace {

using nlohmann::json;
using store_test::kind_of;
using store_test::run;
using store_test::StoreTest;
using support::query_int;
using support::query_text;
using Kind = domain::StoreError::Kind;

constexpr const char* kFirst = "7d3e9c10-5555-4abc-8def-000000000001";
constexpr const char* kSecond = "7d3e9c10-5555-4abc-8def-000000000002";

plan::Routine routine(const char* id, std::string name, std::uint8_t days = 1) {
    return plan::Routine{id,
                         std::move(name),
                         days,
                         {plan::Block{.id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162",
                                      .name = "Focus",
                                      .start = 540,
                                      .end = 600}}};
}

plan::Exchange imported_exchange() {
    plan::Exchange exchange;
    exchange.id = "morning";
    exchange.file = json::parse(R"({"z":1,"a":{"y":true,"b":null}})");
    exchange.routine = json::parse(R"({"dayStart":"07:00"})");
    exchange.blocks["0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162"] = plan::BlockOrigin{
        json::parse(R"({"name":"Focus","category":"rest"})"), routine(kFirst, "x").blocks[0]};
    return exchange;
}

class Routines : public StoreTest {
  protected:
    std::vector<plan::RoutineWithExchange> load() {
        auto loaded = store::load_routines_with_exchange(db_);
        EXPECT_TRUE(loaded) << loaded.error().debug_text();
        return loaded ? std::move(*loaded) : std::vector<plan::RoutineWithExchange>{};
    }
};

TEST_F(Routines, SavingReplacesTheRoutineButKeepsItsExchange) {
    ASSERT_TRUE(store::upsert_routines_with_exchange(
        db_, {{routine(kFirst, "Imported"), imported_exchange()}}));
    ASSERT_TRUE(store::save_routine(db_, routine(kFirst, "Renamed", 3)));
    ASSERT_TRUE(store::save_routine(db_, routine(kSecond, "Made here")));
    const auto loaded = load();
    ASSERT_EQ(loaded.size(), 2U);
    EXPECT_EQ(loaded[0].first.name, "Made here");
    EXPECT_TRUE(loaded[0].second.empty());
    EXPECT_EQ(query_int(db_, std::string("SELECT exchange IS NULL FROM routines WHERE id = '") +
                                 kSecond + "'"),
              1);
    EXPECT_EQ(loaded[1].first.name, "Renamed");
    EXPECT_EQ(loaded[1].first.days, 3);
    EXPECT_EQ(loaded[1].second, imported_exchange());
    ASSERT_TRUE(store::delete_routine(db_, kFirst));
    ASSERT_TRUE(store::delete_routine(db_, kFirst)) << "deleting what is gone is no error";
    EXPECT_EQ(query_int(db_, "SELECT count(*) FROM routines"), 1);
}

TEST_F(Routines, TheExchangeIsStoredCompactWithSortedMembers) {
    ASSERT_TRUE(store::upsert_routines_with_exchange(
        db_,
        {{routine(kFirst, "Imported"), imported_exchange()}, {routine(kSecond, "Plain"), {}}}));
    EXPECT_EQ(
        query_text(db_, std::string("SELECT exchange FROM routines WHERE id = '") + kFirst + "'"),
        R"({"id":"morning","file":{"a":{"b":null,"y":true},"z":1},"routine":{"dayStart":"07:00"},)"
        R"("blocks":{"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162":{"original":{"category":"rest","name":"Focus"},)"
        R"("imported":{"id":"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162","name":"Focus","kind":"work","start":540,)"
        R"("end":600,"placement":"flexible","pomodoro":null,"part":null,"shortened":false}}}})");
    EXPECT_EQ(
        query_text(db_, std::string("SELECT exchange FROM routines WHERE id = '") + kSecond + "'"),
        "{}");
}

TEST_F(Routines, ADamagedExchangeDamagesTheWholeListing) {
    ASSERT_TRUE(store::save_routine(db_, routine(kFirst, "A")));
    for (const char* damaged :
         {"not json", R"({"id":5})", R"({"blocks":{"nope":{"original":{},"imported":{}}}})",
          R"({"blocks":{"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162":{"imported":{}}}})",
          R"({"file":{},"file":{}})", R"({} x)"}) {
        run(db_, std::string("UPDATE routines SET exchange = '") + damaged + "'");
        EXPECT_EQ(kind_of(store::load_routines_with_exchange(db_)), Kind::InvalidRow) << damaged;
    }
    run(db_, "UPDATE routines SET exchange = ' {\"id\":null} '");
    EXPECT_TRUE(load().at(0).second.empty());
}

TEST_F(Routines, AnImportIsWrittenWholeOrNotAtAll) {
    ASSERT_TRUE(store::save_routine(db_, routine(kFirst, "Before")));
    // A trigger stands in for the database refusing the third routine.
    run(db_,
        "CREATE TRIGGER refuse BEFORE INSERT ON routines WHEN NEW.name = 'third' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<plan::RoutineWithExchange> pairs{{routine(kFirst, "first"), {}}};
    for (const char* id :
         {"7d3e9c10-5555-4abc-8def-00000000000b", "7d3e9c10-5555-4abc-8def-00000000000c",
          "7d3e9c10-5555-4abc-8def-00000000000d", "7d3e9c10-5555-4abc-8def-00000000000e"}) {
        pairs.emplace_back(routine(id, pairs.size() == 2 ? "third" : "other"), plan::Exchange{});
    }
    auto written = store::upsert_routines_with_exchange(db_, pairs);
    ASSERT_FALSE(written);
    EXPECT_EQ(kind_of(written), Kind::Database);
    EXPECT_EQ(query_int(db_, "SELECT count(*) FROM routines"), 1);
    EXPECT_EQ(query_text(db_, "SELECT name FROM routines"), "Before");
}

}  // namespace
