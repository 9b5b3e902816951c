// The sent screenshots the member lists, and the local cut that follows the
// server's deletion of one.
#include "store/sent_list.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using store_test::kEntryA;
using store_test::kEntryB;
using store_test::kind_of;
using store_test::kShot1;
using store_test::kShot2;
using store_test::ok;
using store_test::plant_entry;
using store_test::plant_shot;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using support::query_text;
using Kind = domain::StoreError::Kind;

constexpr const char* kShot3 = "7c3d4e5f-cccc-4ddd-8eee-ffff00001111";
constexpr const char* kContinuation = "5e6f7a8b-dddd-4eee-9fff-000011112222";

void plant_sent(store::Connection& db, const char* id, const char* entry, std::int64_t captured,
                std::int64_t interval_start, const char* removal = nullptr,
                std::optional<std::int64_t> removed_at = std::nullopt) {
    auto done = db.execute(
        "INSERT INTO sent_screenshots (id, time_entry_id, captured_at, interval_start, removal, "
        "seconds_removed, removed_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)",
        std::string_view(id), std::string_view(entry), captured, interval_start,
        removal ? std::optional<std::string>(removal) : std::nullopt, removed_at);
    if (!done) throw std::runtime_error(done.error().debug_text());
}

class SentListing : public StoreTest {};

TEST_F(SentListing, ListsFromTheCutoffNewestFirstAndCountsDeletionsSinceTheDayStart) {
    plant_sent(db_, kShot1, kEntryA, ms_at(8, 0), ms_at(7, 50));
    plant_sent(db_, kShot2, kEntryA, ms_at(9, 0), ms_at(8, 50), "deleted", ms_at(9, 5));
    plant_sent(db_, kShot3, kEntryA, ms_at(7, 0) - 1, ms_at(6, 50), "deleted", ms_at(7, 0) - 1);

    const auto listed = ok(store::list_sent_screenshots(db_, ms_at(7, 0) - 1));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, kShot2);
    EXPECT_EQ(listed[0].removal, domain::Removal::Deleted);
    EXPECT_EQ(listed[1].id, kShot1);
    EXPECT_EQ(listed[1].removal, std::nullopt);
    EXPECT_EQ(ok(store::list_sent_screenshots(db_, ms_at(7, 0))).size(), 2u);

    EXPECT_EQ(ok(store::count_deletions_since(db_, ms_at(7, 0))), 1);
    EXPECT_EQ(ok(store::count_deletions_since(db_, ms_at(7, 0) - 1)), 2);

    ASSERT_TRUE(store::prune_sent_screenshots(db_, ms_at(7, 0)));
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM sent_screenshots"), 2);
}

TEST_F(SentListing, AnUnknownRemovalIsADamagedRow) {
    plant_sent(db_, kShot1, kEntryA, ms_at(8, 0), ms_at(7, 50), "lost");
    EXPECT_EQ(kind_of(store::list_sent_screenshots(db_, 0)), Kind::InvalidRow);
    EXPECT_EQ(kind_of(store::read_sent_screenshot(db_, kShot1)), Kind::InvalidRow);
}

// The screenshot kShot1 was taken at 9:30 and covers from 9:20.
class SentRemoval : public StoreTest {
  protected:
    void SetUp() override { plant_sent(db_, kShot1, kEntryA, ms_at(9, 30), ms_at(9, 20)); }

    void remove() {
        ASSERT_TRUE(store::remove_sent_screenshot(db_, kShot1, {kContinuation, 600}, ms_at(11, 0)));
    }
    std::int64_t entry_int(const char* id, const char* column) {
        return query_int(
            db_, std::string("SELECT ") + column + " FROM time_entries WHERE id = '" + id + "'");
    }
};

TEST_F(SentRemoval, ARunningEntryGoesOnInTheContinuationWithTheLaterScreenshots) {
    plant_entry(db_, {.ended_at = ms_at(10, 0),
                      .running = true,
                      .note = "design",
                      .revision = 4,
                      .synced_revision = 4});
    plant_shot(db_, {.id = kShot2, .captured_at = ms_at(9, 40)});
    plant_sent(db_, kShot3, kEntryA, ms_at(9, 35), ms_at(9, 30));
    remove();

    EXPECT_EQ(entry_int(kEntryA, "ended_at"), ms_at(9, 20));
    EXPECT_EQ(entry_int(kEntryA, "is_running"), 0);
    EXPECT_EQ(entry_int(kEntryA, "synced_revision"), entry_int(kEntryA, "revision"));

    EXPECT_EQ(entry_int(kContinuation, "started_at"), ms_at(9, 30));
    EXPECT_EQ(entry_int(kContinuation, "ended_at"), ms_at(10, 0));
    EXPECT_EQ(entry_int(kContinuation, "is_running"), 1);
    EXPECT_EQ(entry_int(kContinuation, "revision"), 1);
    EXPECT_EQ(entry_int(kContinuation, "synced_revision"), 1);
    EXPECT_EQ(query_text(db_, std::string("SELECT note FROM time_entries WHERE id = '") +
                                  kContinuation + "'"),
              "design");
    EXPECT_EQ(query_text(db_, "SELECT time_entry_id FROM screenshot_outbox"), kContinuation);
    EXPECT_EQ(
        query_text(db_, std::string("SELECT time_entry_id FROM sent_screenshots WHERE id = '") +
                            kShot3 + "'"),
        kContinuation);

    const auto marked = ok(store::read_sent_screenshot(db_, kShot1));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->removal, domain::Removal::Deleted);
    EXPECT_EQ(marked->seconds_removed, 600);
    EXPECT_EQ(query_int(db_, "SELECT removed_at FROM sent_screenshots WHERE removal = 'deleted'"),
              ms_at(11, 0));
}

// The stop at 10:00 is news to the server: it goes up with the
// continuation, while the part before the screenshot is the server's own
// cut and is not sent again.
TEST_F(SentRemoval, ChangesTheServerHasNotSeenGoUpWithTheContinuationAlone) {
    plant_entry(db_,
                {.ended_at = ms_at(10, 0), .note = "design", .revision = 3, .synced_revision = 2});
    remove();
    EXPECT_EQ(entry_int(kEntryA, "revision"), 3);
    EXPECT_EQ(entry_int(kEntryA, "synced_revision"), 3);
    EXPECT_EQ(entry_int(kContinuation, "ended_at"), ms_at(10, 0));
    EXPECT_EQ(entry_int(kContinuation, "is_running"), 0);
    EXPECT_EQ(entry_int(kContinuation, "revision"), 2);
    EXPECT_EQ(entry_int(kContinuation, "synced_revision"), 1);
}

TEST_F(SentRemoval, AnEntryThatStartedWithinTheIntervalGoesWithItsRemainingScreenshots) {
    plant_entry(db_, {.started_at = ms_at(9, 20), .ended_at = ms_at(9, 30)});
    plant_shot(db_, {.id = kShot2, .captured_at = ms_at(9, 25)});
    remove();
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM time_entries"), 0);
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM screenshot_outbox"), 0);
}

TEST_F(SentRemoval, AScreenshotWhoseEntryIsGoneIsOnlyMarked) {
    plant_entry(db_, {.id = kEntryB});
    remove();
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM time_entries"), 1);
    EXPECT_EQ(query_text(db_, "SELECT removal FROM sent_screenshots"), "deleted");
}

TEST_F(SentRemoval, AFailingStepLeavesEveryRowAsItWas) {
    plant_entry(db_, {.ended_at = ms_at(10, 0), .running = true});
    run(db_,
        "CREATE TRIGGER refuse BEFORE UPDATE OF removal ON sent_screenshots "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(kind_of(store::remove_sent_screenshot(db_, kShot1, {kContinuation, 600}, 0)),
              Kind::Database);
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM time_entries"), 1);
    EXPECT_EQ(entry_int(kEntryA, "is_running"), 1);
    EXPECT_EQ(query_int(db_, "SELECT removal IS NULL FROM sent_screenshots"), 1);
}

TEST_F(SentRemoval, AMissingRecordIsADamagedRow) {
    EXPECT_EQ(kind_of(store::remove_sent_screenshot(db_, kShot2, {kContinuation, 1}, 0)),
              Kind::InvalidRow);
}

}  // namespace
