// Reading the totals the server last reported.
#include "store/server_totals.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using store_test::at_ms;
using store_test::kind_of;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using Kind = domain::StoreError::Kind;

class ServerTotals : public StoreTest {
  protected:
    void plant(const std::string& day_seconds) {
        run(db_,
            "INSERT INTO server_totals (id, week_start, month_start, week_seconds, "
            "month_seconds, as_of, day_seconds) VALUES (1, " +
                std::to_string(ms_at(0, 0)) + ", " + std::to_string(ms_at(1, 0)) +
                ", 36000, 144000, " + std::to_string(ms_at(12, 0)) + ", " + day_seconds + ")");
    }
};

TEST_F(ServerTotals, NoneWithoutARow) {
    auto totals = store::read_server_totals(db_);
    ASSERT_TRUE(totals);
    EXPECT_FALSE(*totals);
}

TEST_F(ServerTotals, ReadsEveryField) {
    plant("7200");
    auto totals = store::read_server_totals(db_);
    ASSERT_TRUE(totals) << totals.error().debug_text();
    ASSERT_TRUE(*totals);
    EXPECT_EQ((*totals)->week_start, at_ms(ms_at(0, 0)));
    EXPECT_EQ((*totals)->month_start, at_ms(ms_at(1, 0)));
    EXPECT_EQ((*totals)->as_of, at_ms(ms_at(12, 0)));
    EXPECT_EQ((*totals)->week_seconds, 36000);
    EXPECT_EQ((*totals)->month_seconds, 144000);
    EXPECT_EQ((*totals)->day_seconds, 7200);
}

TEST_F(ServerTotals, DaySecondsMayBeMissing) {
    plant("NULL");
    auto totals = store::read_server_totals(db_);
    ASSERT_TRUE(totals);
    ASSERT_TRUE(*totals);
    EXPECT_FALSE((*totals)->day_seconds);
}

TEST_F(ServerTotals, AnUnrepresentableMomentIsADamagedRow) {
    for (const char* column : {"week_start", "month_start", "as_of"}) {
        run(db_, "DELETE FROM server_totals");
        plant("NULL");
        run(db_, std::string("UPDATE server_totals SET ") + column + " = 253402300800000");
        EXPECT_EQ(kind_of(store::read_server_totals(db_)), Kind::InvalidRow) << column;
    }
}

}  // namespace
