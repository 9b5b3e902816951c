// The screenshot outbox: queueing with its review hold, reading rows for
// upload and the check of every row when the store opens.
#include "store/outbox.h"

#include <gtest/gtest.h>

#include <functional>

#include "query_fixture.h"
#include "store/screenshot_review.h"
#include "store/time_entries.h"

namespace {

using store_test::at_ms;
using store_test::kEntryA;
using store_test::kind_of;
using store_test::kShot1;
using store_test::kShot2;
using store_test::plant_entry;
using store_test::plant_shot;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using Kind = domain::StoreError::Kind;

const std::vector<std::uint8_t> kImage{0xde, 0xad, 0xbe, 0xef};
const std::vector<std::uint8_t> kThumbnail{0x01, 0x02};

domain::QueuedScreenshot shot_at(const char* id, std::int64_t captured_ms) {
    return {id, at_ms(captured_ms), 2, kImage, kThumbnail};
}

class QueueScreenshot : public StoreTest {
  protected:
    void SetUp() override { plant_entry(db_, {.running = true}); }
};

TEST_F(QueueScreenshot, StoresTheSealedShotWithItsHold) {
    ASSERT_TRUE(
        store::queue_screenshot(db_, kEntryA, shot_at(kShot1, ms_at(9, 30)), at_ms(ms_at(9, 32))));
    EXPECT_EQ(query_int(db_, "SELECT send_after FROM screenshot_outbox"), ms_at(9, 32));
    EXPECT_EQ(query_int(db_, "SELECT rejected_reason IS NULL FROM screenshot_outbox"), 1);

    auto statement = db_.prepare(
        "SELECT id, time_entry_id, captured_at, screen_count, image, thumbnail FROM "
        "screenshot_outbox");
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->step(), true);
    auto shot = store::next_outbox_row(*statement);
    ASSERT_TRUE(shot) << shot.error().debug_text();
    EXPECT_EQ(shot->id, kShot1);
    EXPECT_EQ(shot->time_entry_id, kEntryA);
    EXPECT_EQ(shot->captured_at, at_ms(ms_at(9, 30)));
    EXPECT_EQ(shot->screen_count, 2u);
    EXPECT_EQ(shot->image, kImage);
    EXPECT_EQ(shot->thumbnail, kThumbnail);
}

TEST_F(QueueScreenshot, TheSameIdentifierTwiceKeepsTheFirstRow) {
    ASSERT_TRUE(
        store::queue_screenshot(db_, kEntryA, shot_at(kShot1, ms_at(9, 30)), at_ms(ms_at(9, 32))));
    domain::QueuedScreenshot again = shot_at(kShot1, ms_at(9, 45));
    const std::vector<std::uint8_t> other_image{0x55};
    again.image = other_image;
    ASSERT_TRUE(store::queue_screenshot(db_, kEntryA, again, at_ms(ms_at(9, 47))));

    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM screenshot_outbox"), 1);
    EXPECT_EQ(query_int(db_, "SELECT captured_at FROM screenshot_outbox"), ms_at(9, 30));
    EXPECT_EQ(query_int(db_, "SELECT send_after FROM screenshot_outbox"), ms_at(9, 32));
    EXPECT_EQ(query_int(db_, "SELECT length(image) FROM screenshot_outbox"), 4);
}

TEST_F(QueueScreenshot, AnUnknownEntryFailsWithTheForeignKeyError) {
    auto queued = store::queue_screenshot(db_, "4fb2605e-5555-4666-8777-8888999900aa",
                                          shot_at(kShot1, ms_at(9, 30)), at_ms(0));
    ASSERT_EQ(kind_of(queued), Kind::Database);
    EXPECT_EQ(queued.error().sqlite_code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM screenshot_outbox"), 0);
}

TEST_F(QueueScreenshot, EmptyThumbnailIsStoredAsABlob) {
    domain::QueuedScreenshot shot = shot_at(kShot1, ms_at(9, 30));
    shot.thumbnail = {};
    ASSERT_TRUE(store::queue_screenshot(db_, kEntryA, shot, at_ms(0)));
    EXPECT_EQ(support::query_text(db_, "SELECT typeof(thumbnail) FROM screenshot_outbox"), "blob");
}

TEST_F(QueueScreenshot, ClearingTheHoldReleasesOnlyThatScreenshot) {
    ASSERT_TRUE(
        store::queue_screenshot(db_, kEntryA, shot_at(kShot1, ms_at(9, 30)), at_ms(ms_at(9, 32))));
    ASSERT_TRUE(
        store::queue_screenshot(db_, kEntryA, shot_at(kShot2, ms_at(9, 40)), at_ms(ms_at(9, 42))));
    ASSERT_TRUE(store::clear_send_after(db_, kShot1));
    EXPECT_EQ(query_int(db_, "SELECT send_after FROM screenshot_outbox WHERE id = '" +
                                 std::string(kShot1) + "'"),
              0);
    EXPECT_EQ(query_int(db_, "SELECT send_after FROM screenshot_outbox WHERE id = '" +
                                 std::string(kShot2) + "'"),
              ms_at(9, 42));
}

struct RowDamage {
    const char* name;
    const char* update;
    Kind expected;
};

// Damage that the upload reader and the open check both refuse.
const RowDamage kKeyDamage[] = {
    {"identifier not a UUID", "UPDATE screenshot_outbox SET id = 'shot-1'", Kind::InvalidRow},
    {"entry identifier not a UUID", "UPDATE screenshot_outbox SET time_entry_id = 'entry-1'",
     Kind::InvalidRow},
    {"capture after 9999", "UPDATE screenshot_outbox SET captured_at = 253402300800000",
     Kind::InvalidRow},
    {"capture before -9999", "UPDATE screenshot_outbox SET captured_at = -377705116800001",
     Kind::InvalidRow},
    {"identifier stored as a blob", "UPDATE screenshot_outbox SET id = x'07'", Kind::Database},
};

// A screenshot answered "time_entry_missing" waits on its entry's
// acknowledged revision; once it belongs to another entry (a discard's or a
// deletion's continuation) that revision means nothing, and it is due again.
TEST_F(QueueScreenshot, AScreenshotHandedToAnotherEntryNoLongerWaits) {
    const std::int64_t later = ms_at(9, 40);
    const std::vector<std::function<store::Result<void>(store::Connection&)>> hand_overs = {
        [](store::Connection& db) {
            return store::move_entry_screenshots(db, store_test::kEntryA, store_test::kEntryB);
        },
        [later](store::Connection& db) {
            return store::move_later_queued_screenshots(db, store_test::kEntryB,
                                                        store_test::kEntryA, later - 1);
        },
    };
    plant_entry(db_, {.id = store_test::kEntryB, .revision = 1, .synced_revision = 1});
    for (const auto& hand_over : hand_overs) {
        run(db_, "DELETE FROM screenshot_outbox");
        plant_shot(db_, {.captured_at = later});
        run(db_, "UPDATE time_entries SET revision = 5, synced_revision = 4 WHERE id = '" +
                     std::string(kEntryA) + "'");
        ASSERT_TRUE(store::await_entry_acknowledgement(db_, kShot1));
        EXPECT_EQ(query_int(db_, "SELECT awaited_revision FROM screenshot_outbox"), 4);
        auto due = store::due_screenshots(db_, 20, at_ms(ms_at(12, 0)), {});
        ASSERT_TRUE(due);
        EXPECT_TRUE(due->rows.empty());

        ASSERT_TRUE(hand_over(db_));
        EXPECT_EQ(query_int(db_, "SELECT awaited_revision IS NULL FROM screenshot_outbox"), 1);
        due = store::due_screenshots(db_, 20, at_ms(ms_at(12, 0)), {});
        ASSERT_TRUE(due);
        EXPECT_EQ(due->rows.size(), 1u);
    }
}

class OutboxRows : public StoreTest {
  protected:
    void SetUp() override {
        without_foreign_keys();
        plant_shot(db_, {});
    }

    store::Result<store::OutboxShot> read_first() {
        auto statement = db_.prepare(
            "SELECT id, time_entry_id, captured_at, screen_count, image, thumbnail FROM "
            "screenshot_outbox");
        if (!statement) return std::unexpected(statement.error());
        if (auto row = statement->step(); !row || !*row) {
            return std::unexpected(domain::StoreError::library("no row"));
        }
        return store::next_outbox_row(*statement);
    }
};

TEST_F(OutboxRows, DamagedRowsAreRefusedForUploadAndWhenOpening) {
    for (const auto& c : kKeyDamage) {
        run(db_, "DELETE FROM screenshot_outbox");
        plant_shot(db_, {});
        ASSERT_TRUE(store::validate_outbox(db_)) << c.name;
        run(db_, c.update);
        EXPECT_EQ(kind_of(read_first()), c.expected) << c.name;
        EXPECT_EQ(kind_of(store::validate_outbox(db_)), c.expected) << c.name;
    }
}

TEST_F(OutboxRows, ScreenCountOutsideUnsigned32BitsIsAConversionError) {
    run(db_, "UPDATE screenshot_outbox SET screen_count = -1");
    EXPECT_EQ(kind_of(read_first()), Kind::Database);
    // The open check looks at identifiers and times only.
    EXPECT_TRUE(store::validate_outbox(db_));
}

TEST_F(OutboxRows, ImageStoredAsTextIsAConversionError) {
    run(db_, "UPDATE screenshot_outbox SET image = 'jpeg'");
    EXPECT_EQ(kind_of(read_first()), Kind::Database);
}

TEST_F(OutboxRows, OpenCheckMeetsADamagedRowBehindGoodOnes) {
    plant_shot(db_, {.id = kShot2, .captured_at = store_test::kAfterLastMs});
    EXPECT_EQ(kind_of(store::validate_outbox(db_)), Kind::InvalidRow);
}

TEST_F(OutboxRows, AnUpperCaseIdentifierIsReadInCanonicalForm) {
    run(db_, "UPDATE screenshot_outbox SET id = upper(id)");
    auto shot = read_first();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->id, kShot1);
}

}  // namespace
