// Deletions the server has made whose local cut is still owed: kept across a
// reopened store file, finished together with their record, and dropped once
// nothing is left to finish.
#include "store/unfinished_deletions.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using store_test::kEntryA;
using store_test::kind_of;
using store_test::kShot1;
using store_test::kShot2;
using store_test::ok;
using store_test::plant_entry;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using Kind = domain::StoreError::Kind;

constexpr const char* kContinuation = "5e6f7a8b-dddd-4eee-9fff-000011112222";

void plant_sent(store::Connection& db, const char* id, const char* removal = nullptr) {
    auto done = db.execute(
        "INSERT INTO sent_screenshots (id, time_entry_id, captured_at, interval_start, removal) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        std::string_view(id), std::string_view(kEntryA), ms_at(9, 30), ms_at(9, 20),
        removal ? std::optional<std::string>(removal) : std::nullopt);
    if (!done) throw std::runtime_error(done.error().debug_text());
}

const domain::UnfinishedDeletion kOwed{{kContinuation, 600}, 4};

class UnfinishedDeletions : public StoreTest {
  protected:
    void SetUp() override {
        // Enrolled, so that the store opens again over its entries.
        support::insert_enrollment(db_);
        plant_entry(db_, {.ended_at = ms_at(10, 0), .running = true});
        plant_sent(db_, kShot1);
    }
    std::int64_t kept() { return query_int(db_, "SELECT COUNT(*) FROM unfinished_deletions"); }
};

TEST_F(UnfinishedDeletions, AKeptDeletionOutlivesTheConnectionAndIsFinishedWithItsRecord) {
    ASSERT_TRUE(store::record_unfinished_deletion(db_, kShot1, kOwed));
    // Recorded twice (a retry whose cut failed again), kept once.
    ASSERT_TRUE(store::record_unfinished_deletion(db_, kShot1, kOwed));
    EXPECT_EQ(ok(store::read_unfinished_deletion(db_, kShot2)), std::nullopt);

    store::Connection reopened = open_file_store(dir_);
    const auto read = ok(store::read_unfinished_deletion(reopened, kShot1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->server.continuation_id, kContinuation);
    EXPECT_EQ(read->server.seconds_removed, 600);
    EXPECT_EQ(read->deletions_left_today, 4u);

    ASSERT_TRUE(store::finish_unfinished_deletion(reopened, kShot1, *read, ms_at(11, 0)));
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(query_int(reopened,
                        "SELECT COUNT(*) FROM sent_screenshots WHERE removal = "
                        "'deleted' AND seconds_removed = 600"),
              1);
    EXPECT_EQ(query_int(reopened, std::string("SELECT started_at FROM time_entries WHERE id = '") +
                                      kContinuation + "'"),
              ms_at(9, 30));
}

TEST_F(UnfinishedDeletions, ACutThatFailsKeepsTheRecordAndEveryRow) {
    ASSERT_TRUE(store::record_unfinished_deletion(db_, kShot1, kOwed));
    run(db_,
        "CREATE TRIGGER refuse BEFORE DELETE ON unfinished_deletions "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(kind_of(store::finish_unfinished_deletion(db_, kShot1, kOwed, 0)), Kind::Database);
    EXPECT_EQ(kept(), 1);
    EXPECT_EQ(query_int(db_, "SELECT removal IS NULL FROM sent_screenshots"), 1);
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM time_entries"), 1);
}

TEST_F(UnfinishedDeletions, OnlyDeletionsOfStandingRecordsAreKept) {
    plant_sent(db_, kShot2, "deleted");
    constexpr const char* kGone = "7c3d4e5f-cccc-4ddd-8eee-ffff00001111";
    for (const char* id : {kShot1, kShot2, kGone}) {
        ASSERT_TRUE(store::record_unfinished_deletion(db_, id, kOwed));
    }
    ASSERT_TRUE(store::forget_settled_deletions(db_));
    EXPECT_EQ(kept(), 1);
    EXPECT_TRUE(ok(store::read_unfinished_deletion(db_, kShot1)));
}

TEST_F(UnfinishedDeletions, AContinuationThatIsNoUuidIsADamagedRow) {
    run(db_,
        std::string("INSERT INTO unfinished_deletions VALUES ('") + kShot1 + "', 'x', 600, 4)");
    EXPECT_EQ(kind_of(store::read_unfinished_deletion(db_, kShot1)), Kind::InvalidRow);
}

}  // namespace
