// The connection's kept statements and nested transactions, on a real file.
#include "store/connection.h"

#include <gtest/gtest.h>

#include "query_fixture.h"
#include "store/row_reader.h"

namespace {

using store_test::StoreTest;
using support::query_int;

constexpr std::string_view kCount = "SELECT COUNT(*) FROM notices WHERE state = ?1";

std::int64_t count_in_state(store::Connection& db, std::string_view state) {
    return *store::single_row(
        db, kCount, [](const store::Statement& row) { return store::RowReader(row).i64(); }, state);
}

TEST_F(StoreTest, AStatementIsCompiledOnceAndHandedOutFreshEachTime) {
    ASSERT_TRUE(db_.execute("INSERT INTO notices (name, state) VALUES ('a', 'shown')"));
    EXPECT_EQ(count_in_state(db_, "shown"), 1);
    const auto prepares = db_.counters().prepares;
    EXPECT_EQ(count_in_state(db_, "hidden"), 0);
    EXPECT_EQ(count_in_state(db_, "shown"), 1);
    EXPECT_EQ(db_.counters().prepares, prepares);

    // A kept statement handed out again has no binding left from before.
    auto again = *db_.prepare(kCount);
    ASSERT_TRUE(*again.step());
    EXPECT_EQ(*again.get_i64(0), 0);
}

TEST_F(StoreTest, AStatementInUseIsNotHandedOutTwice) {
    ASSERT_TRUE(db_.execute("INSERT INTO notices (name, state) VALUES ('a', 'x'), ('b', 'x')"));
    constexpr std::string_view kNames = "SELECT name FROM notices ORDER BY name";
    auto outer = *db_.prepare(kNames);
    ASSERT_TRUE(*outer.step());
    {
        auto inner = *db_.prepare(kNames);
        ASSERT_TRUE(*inner.step());
        EXPECT_EQ(*inner.get_text(0), "a");
        ASSERT_TRUE(*inner.step());
        EXPECT_EQ(*inner.get_text(0), "b");
    }
    EXPECT_EQ(*outer.get_text(0), "a");
    ASSERT_TRUE(*outer.step());
    EXPECT_EQ(*outer.get_text(0), "b");
}

TEST_F(StoreTest, AKeptStatementFollowsAChangedSchema) {
    constexpr std::string_view kAll = "SELECT * FROM notices";
    EXPECT_EQ((*db_.prepare(kAll)).column_count(), 2);
    ASSERT_TRUE(db_.execute_batch("ALTER TABLE notices ADD COLUMN extra TEXT"));
    auto after = *db_.prepare(kAll);
    ASSERT_FALSE(*after.step());
    EXPECT_EQ(after.column_count(), 3);
}

TEST_F(StoreTest, ATransactionInsideAnotherIsPartOfIt) {
    const auto notice_count = [&] { return query_int(db_, "SELECT COUNT(*) FROM notices"); };
    {
        auto outer = *store::Transaction::begin_write(db_);
        ASSERT_TRUE(db_.execute("INSERT INTO notices (name, state) VALUES ('kept', 'x')"));
        {
            auto inner = *store::Transaction::begin(db_);
            ASSERT_TRUE(db_.execute("INSERT INTO notices (name, state) VALUES ('dropped', 'x')"));
        }  // rolled back alone
        {
            auto inner = *store::Transaction::begin(db_);
            ASSERT_TRUE(db_.execute("INSERT INTO notices (name, state) VALUES ('inner', 'x')"));
            ASSERT_TRUE(inner.commit());
        }
        EXPECT_EQ(notice_count(), 2);
        ASSERT_TRUE(outer.commit());
    }
    EXPECT_EQ(notice_count(), 2);
    {
        auto outer = *store::Transaction::begin_write(db_);
        auto inner = *store::Transaction::begin(db_);
        ASSERT_TRUE(db_.execute("INSERT INTO notices (name, state) VALUES ('lost', 'x')"));
        ASSERT_TRUE(inner.commit());
    }  // the outer one rolls the committed inner one back with it
    EXPECT_EQ(notice_count(), 2);
    EXPECT_EQ(sqlite3_get_autocommit(db_.handle()), 1);
}

}  // namespace
