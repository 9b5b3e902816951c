// The screenshot step: batches, the multipart request, and how each answer
// settles an outbox row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/store_access.h"
#include "store/outbox.h"
#include "store/time_entries.h"
#include "support/store_fixture.h"
#include "sync/round.h"
#include "sync_fixture.h"

namespace {

using namespace synchro_test;
using support::ms_at;
using Kind = synchro::RoundResult::Kind;

// The recorded part of that name. The fake server hands parts over keyed by
// name, so their order on the wire is not visible here.
support::RecordedPart part_named(const support::RecordedRequest& request, const std::string& name) {
    for (const auto& part : request.parts) {
        if (part.name == name) return part;
    }
    ADD_FAILURE() << "no part " << name;
    return {};
}

class ScreenshotsTest : public SyncFixture {
  protected:
    synchro::RoundAnswer upload() {
        damaged.clear();
        return synchro::upload_screenshots(*db.engine, client, host, damaged);
    }
    std::vector<synchro::DamagedRow> damaged;
    static constexpr const char* kPath = "/v1/agent/screenshots";
};

TEST_F(ScreenshotsTest, AnAcceptedScreenshotIsSentAsThreePartsAndMovesToTheSentScreenshots) {
    add_entry(1, ms_at(9, 0), ms_at(10, 0), 1, 1);
    add_shot(1, 1, ms_at(9, 4, 0) + 500);
    ok("POST", kPath);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    const auto requests = server.requests_to(kPath);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].parts.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + std::string(kToken));
    const auto metadata = part_named(requests[0], "metadata");
    const auto image = part_named(requests[0], "image");
    const auto thumbnail = part_named(requests[0], "thumbnail");
    EXPECT_EQ(metadata.file_name, "");
    EXPECT_EQ(metadata.content,
              R"({"id":")" + shot_id(1) + R"(","time_entry_id":")" + entry_id(1) +
                  R"(","captured_at":"2026-12-18T09:04:00.5Z","screen_count":2})");
    EXPECT_EQ(image.file_name, "image.bin");
    EXPECT_EQ(image.content, std::string("\xde\xad\x01", 3));
    EXPECT_EQ(thumbnail.file_name, "thumbnail.bin");
    EXPECT_EQ(thumbnail.content, "\xbe\xef");
    for (const auto* part : {&metadata, &image, &thumbnail}) EXPECT_EQ(part->content_type, "");
    EXPECT_THAT(requests[0].header("Content-Type").value_or(""),
                ::testing::StartsWith("multipart/form-data; boundary="));
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 0);
    // every_5_min: a gap of 420 s, but never before the entry's start.
    EXPECT_EQ(count("SELECT interval_start FROM sent_screenshots"), ms_at(9, 0));
    EXPECT_EQ(count("SELECT captured_at FROM sent_screenshots"), ms_at(9, 4, 0) + 500);
}

TEST_F(ScreenshotsTest, FortyFiveDueScreenshotsGoInBatchesOfTwentyAndTheHeldOnesWait) {
    add_entry(1, ms_at(8, 0), ms_at(12, 0), 1, 1);
    for (int n = 1; n <= 45; ++n) add_shot(n, 1, ms_at(8, n));
    // Still in review, and held by a later moment than now.
    add_shot(46, 1, ms_at(8, 50), base::to_millis(db.clock.now()) + 60'000);
    ok("POST", kPath);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 45u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 45);
    EXPECT_EQ(db.query_text("SELECT id FROM screenshot_outbox"), shot_id(46));
    // Each one's interval starts where the previous one of its entry was taken.
    EXPECT_EQ(count("SELECT interval_start FROM sent_screenshots WHERE id = '" + shot_id(10) + "'"),
              ms_at(8, 9));
}

TEST_F(ScreenshotsTest, AScreenshotWhoseEntryIsStillToBeAcknowledgedWaitsAndOtherCodesAreKept) {
    // Revision 2 of the entry has not reached the server yet.
    add_entry(1, ms_at(8, 0), ms_at(12, 0), 2, 1);
    for (int n = 1; n <= 3; ++n) add_shot(n, 1, ms_at(8, n));
    server.answer_once(
        "POST", kPath,
        {.status = 409, .body = R"({"error":{"code":"time_entry_missing","message":"?"}})"});
    server.answer_once("POST", kPath,
                       {.status = 422, .body = R"({"error":{"code":"Too_Big","message":"No"}})"});
    ok("POST", kPath);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    // The first one waits for the entry's next acknowledgement, not for the
    // next batch.
    EXPECT_EQ(server.requests_to(kPath).size(), 3u);
    EXPECT_EQ(db.query_text("SELECT rejected_reason FROM screenshot_outbox WHERE id = '" +
                            shot_id(2) + "'"),
              "Too_Big");
    EXPECT_EQ(count("SELECT awaited_revision FROM screenshot_outbox WHERE id = '" + shot_id(1) +
                    "' AND rejected_reason IS NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 1);
    EXPECT_TRUE(host.failures.empty());
}

class EntryMissingTest : public ScreenshotsTest {
  protected:
    // 21 screenshots of entry 1 the server answers "time_entry_missing", then
    // two newer ones of entry 2 that it accepts.
    void queue(std::int64_t revision, std::int64_t synced) {
        add_entry(1, ms_at(8, 0), ms_at(9, 0), revision, synced);
        add_entry(2, ms_at(9, 0), ms_at(10, 0), 1, 1);
        for (int n = 1; n <= kLacking; ++n) add_shot(n, 1, ms_at(8, n));
        add_shot(50, 2, ms_at(9, 10));
        add_shot(51, 2, ms_at(9, 20));
        answer_missing();
        ok("POST", kPath);
    }
    void answer_missing() {
        for (int n = 1; n <= kLacking; ++n) {
            server.answer_once(
                "POST", kPath,
                {.status = 409,
                 .body = R"({"error":{"code":"time_entry_missing","message":"?"}})"});
        }
    }
    std::int64_t refused() {
        return count(
            "SELECT COUNT(*) FROM screenshot_outbox WHERE rejected_reason = 'time_entry_missing'");
    }
    std::int64_t pending_screenshots() {
        auto guard = engine::store_of(*db.engine).lock();
        return store::count_pending(**guard).value().screenshots;
    }
    std::size_t given_up_logged() {
        return static_cast<std::size_t>(
            std::count(host.failures.begin(), host.failures.end(), "screenshot_entry_missing"));
    }
    static constexpr int kLacking = 21;
};

TEST_F(EntryMissingTest, ScreenshotsOfAnAcknowledgedEntryAreGivenUpAndTheNewerOnesStillGoUp) {
    queue(/*revision=*/1, /*synced=*/1);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 23u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 2);
    EXPECT_EQ(refused(), kLacking);
    EXPECT_EQ(given_up_logged(), 21u);
    EXPECT_EQ(pending_screenshots(), 0);

    // Never sent again, never logged again.
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 23u);
    EXPECT_EQ(given_up_logged(), 21u);
}

TEST_F(EntryMissingTest, ScreenshotsWaitForTheEntrysNextAcknowledgementAndAreGivenUpAfterIt) {
    queue(/*revision=*/3, /*synced=*/2);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 23u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 2);
    EXPECT_EQ(refused(), 0);
    EXPECT_EQ(pending_screenshots(), kLacking);
    EXPECT_TRUE(host.failures.empty());

    // Nothing new of the entry has been acknowledged: they wait.
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 23u);

    // The acknowledgement came and the server still lacks the entry.
    db.exec("UPDATE time_entries SET synced_revision = 3 WHERE id = '" + entry_id(1) + "'");
    answer_missing();
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 44u);
    EXPECT_EQ(refused(), kLacking);
    EXPECT_EQ(given_up_logged(), 21u);
    EXPECT_EQ(pending_screenshots(), 0);
}

TEST_F(EntryMissingTest, AWaitingScreenshotGoesUpOnceTheServerHasTheEntry) {
    queue(/*revision=*/3, /*synced=*/2);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    db.exec("UPDATE time_entries SET synced_revision = 3 WHERE id = '" + entry_id(1) + "'");
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 44u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 23);
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 0);
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(EntryMissingTest, WaitingScreenshotsOfAnEntryRejectedMeanwhileAreGivenUpWithoutARequest) {
    // Rejected before the server ever acknowledged the entry, and after.
    for (const std::int64_t synced : {0, 2}) {
        SCOPED_TRACE(synced);
        db.exec("DELETE FROM screenshot_outbox");
        db.exec("DELETE FROM sent_screenshots");
        db.exec("DELETE FROM time_entries");
        server.clear_requests();
        host.failures.clear();
        queue(/*revision=*/3, synced);
        EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
        db.exec("UPDATE time_entries SET rejected_reason = 'time_entry_overlap' WHERE id = '" +
                entry_id(1) + "'");
        EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
        EXPECT_EQ(server.requests_to(kPath).size(), 23u);
        EXPECT_EQ(refused(), kLacking);
        EXPECT_EQ(given_up_logged(), 21u);
        EXPECT_EQ(pending_screenshots(), 0);
    }
}

TEST_F(EntryMissingTest, AWaitingScreenshotHandedToAContinuationTriesAgainUnderIt) {
    queue(/*revision=*/3, /*synced=*/2);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    add_entry(3, ms_at(8, 30), ms_at(9, 0), 1, 0);
    {
        auto guard = engine::store_of(*db.engine).lock();
        ASSERT_TRUE(store::move_entry_screenshots(**guard, entry_id(1), entry_id(3)));
    }
    // Its first acknowledgement is below the revision the screenshots
    // waited on under their first entry.
    db.exec("UPDATE time_entries SET synced_revision = 1 WHERE id = '" + entry_id(3) + "'");
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 44u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 0);
}

TEST_F(ScreenshotsTest, AScreenshotOfAnEntryRejectedBeforeItsFirstSyncIsNeverSent) {
    add_entry(1, ms_at(8, 0), ms_at(9, 0), 1, 0);
    add_entry(2, ms_at(9, 0), ms_at(10, 0), 2, 1);
    db.exec("UPDATE time_entries SET rejected_reason = 'time_entry_overlap'");
    add_shot(1, 1, ms_at(8, 5));
    add_shot(2, 2, ms_at(9, 5));  // acknowledged once before its rejection
    ok("POST", kPath);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    const auto requests = server.requests_to(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(part_named(requests[0], "metadata").content.find(shot_id(2)), std::string::npos);
}

TEST_F(ScreenshotsTest, ARevocationInTheMiddleKeepsWhatWasSettled) {
    add_entry(1, ms_at(8, 0), ms_at(12, 0), 1, 1);
    for (int n = 1; n <= 3; ++n) add_shot(n, 1, ms_at(8, n));
    server.answer_once("POST", kPath, {.status = 200});
    server.answer("POST", kPath, {.status = 401});
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::revoked()));
    EXPECT_EQ(server.requests_to(kPath).size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 2);
}

TEST_F(ScreenshotsTest, ADamagedOrUnwritableRowStaysInPlaceAndDoesNotBlockTheRest) {
    add_entry(1, ms_at(8, 0), ms_at(12, 0), 1, 1);
    for (int n = 1; n <= 22; ++n) add_shot(n, 1, ms_at(8, n));
    // Twenty unreadable rows (an id that is no UUID) oldest first, and one
    // whose capture time lies in the year -1.
    db.exec("UPDATE screenshot_outbox SET id = 'broken-' || rowid WHERE captured_at <= " +
            std::to_string(ms_at(8, 20)));
    add_shot(30, 1, -62167219200001);
    ok("POST", kPath);
    EXPECT_EQ(upload(), synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(server.requests_to(kPath).size(), 2u);
    EXPECT_EQ(damaged.size(), 21u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox WHERE rejected_reason IS NULL"), 21);
}

}  // namespace
