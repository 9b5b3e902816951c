// Time entries: the running entry, the listings, rejection reasons, the
// pending counts, the heartbeat and the close.
#include "store/time_entries.h"

#include <gtest/gtest.h>

#include <functional>

#include "query_fixture.h"

namespace {

using store_test::at_ms;
using store_test::EntryRow;
using store_test::kEntryA;
using store_test::kEntryB;
using store_test::kEntryC;
using store_test::kEntryD;
using store_test::kind_of;
using store_test::plant_entry;
using store_test::plant_shot;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using Kind = domain::StoreError::Kind;

std::vector<std::string> ids_of(const std::vector<domain::TimeEntry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
}

std::vector<std::string> ids_of(const std::vector<domain::RejectedEntry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.entry.id);
    return ids;
}

class RunningEntry : public StoreTest {};

TEST_F(RunningEntry, InsertedEntryStartsWithItsEndAtItsStart) {
    const auto start = at_ms(ms_at(9, 15));
    ASSERT_TRUE(store::insert_running_entry(db_, kEntryA, start, std::string("Planning")));

    auto running = store::running_entry(db_);
    ASSERT_TRUE(running) << running.error().debug_text();
    ASSERT_TRUE(*running);
    EXPECT_EQ((*running)->id, kEntryA);
    EXPECT_EQ((*running)->started_at, start);
    EXPECT_EQ((*running)->ended_at, start);
    EXPECT_TRUE((*running)->running);
    EXPECT_EQ((*running)->note, "Planning");
    EXPECT_EQ((*running)->revision, 1);
    EXPECT_FALSE((*running)->app_usage);
    EXPECT_EQ(query_int(db_, "SELECT synced_revision FROM time_entries"), 0);
}

TEST_F(RunningEntry, WithoutANoteTheNoteIsNull) {
    ASSERT_TRUE(store::insert_running_entry(db_, kEntryA, at_ms(ms_at(9, 0)), std::nullopt));
    EXPECT_EQ(query_int(db_, "SELECT note IS NULL FROM time_entries"), 1);
}

TEST_F(RunningEntry, NoneWhenOnlyStoppedEntriesExist) {
    plant_entry(db_, {});
    auto running = store::running_entry(db_);
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
}

TEST_F(RunningEntry, SecondInsertUnderTheSameIdentifierFails) {
    ASSERT_TRUE(store::insert_running_entry(db_, kEntryA, at_ms(ms_at(9, 0)), std::nullopt));
    auto again = store::insert_running_entry(db_, kEntryA, at_ms(ms_at(9, 5)), std::nullopt);
    ASSERT_EQ(kind_of(again), Kind::Database);
    EXPECT_EQ(again.error().sqlite_code(), SQLITE_CONSTRAINT_PRIMARYKEY);
}

class Listings : public StoreTest {};

TEST_F(Listings, AllEntriesAreReadWithEveryField) {
    EntryRow a;
    a.note = "Review";
    a.revision = 4;
    a.synced_revision = 3;
    a.rejected_reason = "time_entry_overlap";
    a.app_usage = std::vector<std::uint8_t>{1, 2, 3};
    plant_entry(db_, a);
    EntryRow b;
    b.id = "1C8F3D2B-2222-4333-9444-555566667777";  // stored by hand in upper case
    b.running = true;
    plant_entry(db_, b);

    auto entries = store::select_all_entries(db_);
    ASSERT_TRUE(entries) << entries.error().debug_text();
    ASSERT_EQ(entries->size(), 2u);
    const domain::TimeEntry& first = (*entries)[0];
    EXPECT_EQ(first.id, kEntryA);
    EXPECT_EQ(first.started_at, at_ms(a.started_at));
    EXPECT_EQ(first.ended_at, at_ms(a.ended_at));
    EXPECT_FALSE(first.running);
    EXPECT_EQ(first.note, "Review");
    EXPECT_EQ(first.revision, 4);
    EXPECT_EQ(first.app_usage, a.app_usage);
    EXPECT_EQ((*entries)[1].id, kEntryB);
    EXPECT_TRUE((*entries)[1].running);
}

TEST_F(Listings, AcceptedEntriesEndStrictlyAfterTheMomentAndComeByStart) {
    const std::int64_t moment = ms_at(12, 0);
    plant_entry(db_, {.id = kEntryA, .started_at = ms_at(11, 0), .ended_at = moment});
    plant_entry(db_, {.id = kEntryB, .started_at = ms_at(11, 30), .ended_at = moment + 1});
    plant_entry(db_, {.id = kEntryC, .started_at = ms_at(10, 0), .ended_at = ms_at(13, 0)});
    plant_entry(db_, {.id = kEntryD,
                      .started_at = ms_at(12, 0),
                      .ended_at = ms_at(13, 0),
                      .rejected_reason = "time_entry_overlap"});

    auto accepted = store::accepted_entries_since(db_, at_ms(moment));
    ASSERT_TRUE(accepted) << accepted.error().debug_text();
    EXPECT_EQ(ids_of(*accepted), (std::vector<std::string>{kEntryC, kEntryB}));
}

TEST_F(Listings, AcceptedEntriesCompareTheMomentAsAnInstant) {
    const std::int64_t end = ms_at(12, 0);
    plant_entry(db_, {.id = kEntryA, .ended_at = end});
    const auto half_ms = std::chrono::microseconds{500};

    auto after_end = store::accepted_entries_since(db_, at_ms(end) + half_ms);
    ASSERT_TRUE(after_end);
    EXPECT_TRUE(after_end->empty());
    auto before_end = store::accepted_entries_since(db_, at_ms(end) - half_ms);
    ASSERT_TRUE(before_end);
    EXPECT_EQ(ids_of(*before_end), std::vector<std::string>{kEntryA});
}

TEST_F(Listings, RejectedEntriesEndAtOrAfterTheMomentAndComeByStart) {
    const std::int64_t moment = ms_at(12, 0);
    plant_entry(db_, {.id = kEntryA,
                      .started_at = ms_at(11, 30),
                      .ended_at = moment,
                      .rejected_reason = "time_entry_frozen"});
    plant_entry(db_, {.id = kEntryB,
                      .started_at = ms_at(11, 0),
                      .ended_at = moment - 1,
                      .rejected_reason = "time_entry_frozen"});
    plant_entry(db_, {.id = kEntryC,
                      .started_at = ms_at(10, 0),
                      .ended_at = ms_at(13, 0),
                      .rejected_reason = "invalid_interval"});
    plant_entry(db_, {.id = kEntryD, .started_at = ms_at(9, 0), .ended_at = ms_at(13, 0)});

    auto rejected = store::rejected_entries_since(db_, at_ms(moment));
    ASSERT_TRUE(rejected) << rejected.error().debug_text();
    EXPECT_EQ(ids_of(*rejected), (std::vector<std::string>{kEntryC, kEntryA}));
    EXPECT_EQ((*rejected)[0].reason, domain::RejectionReason::InvalidTimes);
    EXPECT_EQ((*rejected)[1].reason, domain::RejectionReason::ClosedEntry);
}

TEST_F(Listings, RejectedRowWithoutAReasonIsDamaged) {
    // A statement of another caller's (the synchronisation round's) that lets
    // an unrejected row through to the rejected-entry reader.
    plant_entry(db_, {});
    auto statement = db_.prepare(
        "SELECT id, started_at, ended_at, is_running, note, revision, rejected_reason, app_usage "
        "FROM time_entries WHERE TRUE");
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->step(), true);
    auto rejected = store::read_rejected_entry(*statement);
    EXPECT_EQ(kind_of(rejected), Kind::InvalidRow);
    auto plain = store::read_time_entry(*statement);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, kEntryA);
}

struct ReasonCase {
    const char* stored;
    domain::RejectionReason reason;
    const char* status;
};

TEST_F(Listings, StoredRejectionCodesMapExactlyToStatusReasons) {
    using R = domain::RejectionReason;
    const ReasonCase cases[] = {
        {"time_entry_overlap", R::Overlap, "overlap"},
        {"time_entry_frozen", R::ClosedEntry, "closed_entry"},
        {"time_entry_before_enrollment", R::BeforeEnrollment, "before_enrollment"},
        {"time_entry_in_future", R::InFuture, "in_future"},
        {"time_entry_edited", R::EditedInPanel, "edited_in_panel"},
        {"time_entry_deleted", R::DeletedInPanel, "deleted_in_panel"},
        {"time_entry_conflict", R::OtherDevice, "other_device"},
        {"invalid_interval", R::InvalidTimes, "invalid_times"},
        {"TIME_ENTRY_FROZEN", R::Other, "other"},
        {"rejected", R::Other, "other"},
        {"time_entry_frozen ", R::Other, "other"},
        {"time_entry", R::Other, "other"},
        {"", R::Other, "other"},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM time_entries");
        plant_entry(db_, {.rejected_reason = c.stored});
        auto rejected = store::rejected_entries_since(db_, at_ms(0));
        ASSERT_TRUE(rejected) << c.stored;
        ASSERT_EQ(rejected->size(), 1u) << c.stored;
        EXPECT_EQ((*rejected)[0].reason, c.reason) << c.stored;
        EXPECT_EQ(domain::status_reason((*rejected)[0].reason), c.status) << c.stored;
    }
}

template <class Rows>
store::Result<std::size_t> size_of(store::Result<Rows> rows) {
    if (!rows) return std::unexpected(rows.error());
    return rows->size();
}

struct Listing {
    const char* name;
    std::function<store::Result<std::size_t>(store::Connection&)> run;
    // Whether the listing lets only rejected rows through.
    bool rejected;
};

// Every listing, with a moment that lets a row of 09:00 to 10:00 through.
std::vector<Listing> every_listing() {
    const auto early = at_ms(store_test::kFirstMs);
    return {
        {"select_all_entries", [](auto& db) { return size_of(store::select_all_entries(db)); },
         false},
        {"running_entry",
         [](auto& db) -> store::Result<std::size_t> {
             auto running = store::running_entry(db);
             if (!running) return std::unexpected(running.error());
             return running->has_value() ? 1 : 0;
         },
         false},
        {"rejected_entries_since",
         [=](auto& db) { return size_of(store::rejected_entries_since(db, early)); }, true},
        {"accepted_entries_since",
         [=](auto& db) { return size_of(store::accepted_entries_since(db, early)); }, false},
    };
}

struct DamageCase {
    const char* name;
    const char* update;
    Kind expected;
};

TEST_F(Listings, ADamagedRowFailsEveryListingThatMeetsIt) {
    const DamageCase cases[] = {
        {"start after 9999", "UPDATE time_entries SET started_at = 253402300800000",
         Kind::InvalidRow},
        {"end after 9999", "UPDATE time_entries SET ended_at = 253402300800000", Kind::InvalidRow},
        {"start before -9999", "UPDATE time_entries SET started_at = -377705116800001",
         Kind::InvalidRow},
        {"identifier not a UUID", "UPDATE time_entries SET id = 'entry-1'", Kind::InvalidRow},
        {"start stored as text", "UPDATE time_entries SET started_at = 'nine'", Kind::Database},
        {"note stored as a blob", "UPDATE time_entries SET note = x'00'", Kind::Database},
    };
    for (const auto& c : cases) {
        for (const auto& listing : every_listing()) {
            run(db_, "DELETE FROM time_entries");
            std::optional<std::string> reason;
            if (listing.rejected) reason = "time_entry_overlap";
            plant_entry(db_, {.running = true, .rejected_reason = reason});
            run(db_, c.update);
            EXPECT_EQ(kind_of(listing.run(db_)), c.expected) << c.name << " / " << listing.name;
        }
    }
}

TEST_F(Listings, TheOuterRepresentableMomentsReadBack) {
    plant_entry(
        db_, {.id = kEntryA, .started_at = store_test::kFirstMs, .ended_at = store_test::kLastMs});
    auto entries = store::select_all_entries(db_);
    ASSERT_TRUE(entries) << entries.error().debug_text();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(base::to_millis((*entries)[0].started_at), store_test::kFirstMs);
    EXPECT_EQ(base::to_millis((*entries)[0].ended_at), store_test::kLastMs);
}

TEST_F(Listings, ADamagedRowThatNoListingMeetsIsNotRead) {
    plant_entry(db_, {.id = kEntryA, .ended_at = store_test::kAfterLastMs});
    plant_entry(db_, {.id = kEntryB, .running = true});
    auto running = store::running_entry(db_);
    ASSERT_TRUE(running) << running.error().debug_text();
    ASSERT_TRUE(*running);
    EXPECT_EQ((*running)->id, kEntryB);
}

class PendingCounts : public StoreTest {};

TEST_F(PendingCounts, EmptyStoreWaitsForNothing) {
    auto counts = store::count_pending(db_);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->entries, 0u);
    EXPECT_EQ(counts->screenshots, 0u);
}

TEST_F(PendingCounts, ChangedAcceptedEntriesAndTheirScreenshotsWait) {
    // Changed since the last upload: waits.
    plant_entry(db_, {.id = kEntryA, .revision = 3, .synced_revision = 2});
    // Uploaded as it is: does not wait, but its screenshot does.
    plant_entry(db_, {.id = kEntryB, .revision = 2, .synced_revision = 2});
    // Rejected before it was ever uploaded: neither it nor its screenshot.
    plant_entry(db_, {.id = kEntryC,
                      .revision = 1,
                      .synced_revision = 0,
                      .rejected_reason = "time_entry_before_enrollment"});
    // Rejected after an upload: not the entry, but its screenshot still goes.
    plant_entry(db_, {.id = kEntryD,
                      .revision = 3,
                      .synced_revision = 1,
                      .rejected_reason = "time_entry_edited"});

    plant_shot(db_, {.id = "00000000-0000-4000-8000-00000000000a", .time_entry_id = kEntryA});
    plant_shot(db_, {.id = "00000000-0000-4000-8000-00000000000b",
                     .time_entry_id = kEntryA,
                     .rejected_reason = "screenshot_too_large"});
    plant_shot(db_, {.id = "00000000-0000-4000-8000-00000000000c", .time_entry_id = kEntryB});
    plant_shot(db_, {.id = "00000000-0000-4000-8000-00000000000d", .time_entry_id = kEntryC});
    plant_shot(db_, {.id = "00000000-0000-4000-8000-00000000000e", .time_entry_id = kEntryD});

    auto counts = store::count_pending(db_);
    ASSERT_TRUE(counts) << counts.error().debug_text();
    EXPECT_EQ(counts->entries, 1u);
    // a (not rejected itself), c (uploaded entry), e (entry rejected after upload).
    EXPECT_EQ(counts->screenshots, 3u);
}

struct UnsyncedCase {
    const char* name;
    EntryRow row;
    bool expected;
};

TEST_F(PendingCounts, RunningEntryUnsyncedOnlyWhenSeenAndChangedSince) {
    const UnsyncedCase cases[] = {
        {"seen and changed", {.running = true, .revision = 3, .synced_revision = 2}, true},
        {"never uploaded", {.running = true, .revision = 1, .synced_revision = 0}, false},
        {"unchanged since upload", {.running = true, .revision = 2, .synced_revision = 2}, false},
        {"stopped", {.running = false, .revision = 3, .synced_revision = 2}, false},
        {"rejected",
         {.running = true, .revision = 3, .synced_revision = 2, .rejected_reason = "x"},
         false},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM time_entries");
        plant_entry(db_, c.row);
        EXPECT_EQ(store::running_entry_unsynced(db_), c.expected) << c.name;
    }
}

class AppUsage : public StoreTest {};

TEST_F(AppUsage, StoredOnlyForAnAcceptedEntryWhileTrackingIsOn) {
    const std::vector<std::uint8_t> sealed{9, 8, 7};
    struct Case {
        const char* name;
        std::optional<bool> tracking;  // none: not enrolled
        std::optional<std::string> rejected_reason;
        bool stored;
    };
    const Case cases[] = {
        {"tracking on", true, std::nullopt, true},
        {"tracking off", false, std::nullopt, false},
        {"not enrolled", std::nullopt, std::nullopt, false},
        {"rejected entry", true, "time_entry_overlap", false},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM time_entries; DELETE FROM enrollment;");
        if (c.tracking) {
            support::EnrollmentRow row;
            row.track_app_usage = *c.tracking;
            support::insert_enrollment(db_, row);
        }
        plant_entry(db_, {.running = true, .rejected_reason = c.rejected_reason});
        ASSERT_TRUE(store::store_app_usage(db_, kEntryA, sealed)) << c.name;
        auto entries = store::select_all_entries(db_);
        ASSERT_TRUE(entries);
        EXPECT_EQ((*entries)[0].app_usage,
                  c.stored ? std::optional<std::vector<std::uint8_t>>(sealed) : std::nullopt)
            << c.name;
    }
}

class Heartbeat : public StoreTest {
  protected:
    void SetUp() override {
        plant_entry(db_, {.started_at = ms_at(9, 0), .ended_at = ms_at(9, 10), .running = true});
    }
    std::int64_t ended_at() { return query_int(db_, "SELECT ended_at FROM time_entries"); }
    std::int64_t revision() { return query_int(db_, "SELECT revision FROM time_entries"); }
};

TEST_F(Heartbeat, MovesTheEndForwardAndRaisesTheRevision) {
    auto moved = store::extend_entry_end(db_, kEntryA, at_ms(ms_at(9, 11)));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(*moved);
    EXPECT_EQ(ended_at(), ms_at(9, 11));
    EXPECT_EQ(revision(), 2);
}

TEST_F(Heartbeat, AnEarlierOrEqualTimeChangesNothing) {
    for (const std::int64_t now : {ms_at(9, 5), ms_at(9, 10)}) {
        auto moved = store::extend_entry_end(db_, kEntryA, at_ms(now));
        ASSERT_TRUE(moved);
        EXPECT_FALSE(*moved);
        EXPECT_EQ(ended_at(), ms_at(9, 10));
        EXPECT_EQ(revision(), 1);
    }
}

TEST_F(Heartbeat, AStoppedEntryIsNotExtended) {
    run(db_, "UPDATE time_entries SET is_running = 0");
    auto moved = store::extend_entry_end(db_, kEntryA, at_ms(ms_at(9, 30)));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(*moved);
    EXPECT_EQ(ended_at(), ms_at(9, 10));
}

TEST_F(Heartbeat, SubMillisecondPartIsCutOff) {
    ASSERT_TRUE(store::extend_entry_end(db_, kEntryA,
                                        at_ms(ms_at(9, 11)) + std::chrono::microseconds{999}));
    EXPECT_EQ(ended_at(), ms_at(9, 11));
}

TEST_F(Heartbeat, CloseStopsTheEntryAtTheMomentWithItsRevisionRaised) {
    ASSERT_TRUE(store::close_running_entry(db_, kEntryA, at_ms(ms_at(9, 20))));
    EXPECT_EQ(ended_at(), ms_at(9, 20));
    EXPECT_EQ(revision(), 2);
    EXPECT_EQ(query_int(db_, "SELECT is_running FROM time_entries"), 0);

    // Closed once, a second close changes nothing.
    ASSERT_TRUE(store::close_running_entry(db_, kEntryA, at_ms(ms_at(9, 40))));
    EXPECT_EQ(ended_at(), ms_at(9, 20));
    EXPECT_EQ(revision(), 2);
}

TEST_F(Heartbeat, CloseNeverEndsBeforeTheStart) {
    ASSERT_TRUE(store::close_running_entry(db_, kEntryA, at_ms(ms_at(8, 0))));
    EXPECT_EQ(ended_at(), ms_at(9, 0));
    EXPECT_EQ(query_int(db_, "SELECT is_running FROM time_entries"), 0);
}

}  // namespace

namespace {

// The acknowledgement's commit does not wait for the disk; every later
// write of the connection still does.
TEST_F(StoreTest, AnAcknowledgementLeavesTheConnectionWaitingForTheDisk) {
    const std::int64_t level = query_int(db_, "PRAGMA synchronous");
    ASSERT_GE(level, 2);
    plant_entry(db_, EntryRow{.revision = 3});
    ASSERT_TRUE(store::acknowledge_entry(db_, kEntryA, 3));
    EXPECT_EQ(query_int(db_, "SELECT synced_revision FROM time_entries"), 3);
    EXPECT_EQ(query_int(db_, "PRAGMA synchronous"), level);
}

}  // namespace
