// Replacing the enrollment: the previous organization's data goes in the
// same transaction that writes the new row, and nothing else does.
#include "store/enrollment_switch.h"

#include <gtest/gtest.h>

#include "query_fixture.h"
#include "store/enrollment.h"

namespace {

using store_test::StoreTest;

constexpr const char* kEmptied[] = {"screenshot_outbox",
                                    "time_entries",
                                    "server_totals",
                                    "day_plans",
                                    "breaks",
                                    "sent_screenshots",
                                    "unfinished_deletions",
                                    "pending_discards",
                                    "activity_events",
                                    "auto_stop"};
constexpr const char* kKept[] = {"routines", "preferences", "notices"};

class SwitchEnrollment : public StoreTest {
  protected:
    void plant_a_row_everywhere() {
        support::insert_enrollment(db_);
        ASSERT_TRUE(db_.execute_batch(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running) "
            "VALUES ('0b7e2c1a-1111-4222-8333-444455556666', 1, 2, 1);"
            "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, image, "
            "thumbnail) VALUES ('9a1b2c3d-aaaa-4bbb-8ccc-ddddeeeeffff', "
            "'0b7e2c1a-1111-4222-8333-444455556666', 1, 1, x'00', x'00');"
            "INSERT INTO server_totals VALUES (1, 1, 1, 1, 1, 1, NULL);"
            "INSERT INTO day_plans (day, offset_minutes, blocks, revision, synced_revision) "
            "VALUES ('2026-12-19', 60, '[]', 1, 0);"
            "INSERT INTO breaks (id, kind, started_at, ends_at, revision, synced_revision) "
            "VALUES ('1c8f3d2b-2222-4333-9444-555566667777', 'meal', 1, 2, 1, 0);"
            "INSERT INTO sent_screenshots (id, time_entry_id, captured_at, interval_start) "
            "VALUES ('8b2c3d4e-bbbb-4ccc-9ddd-eeeeffff0000', 'x', 1, 1);"
            "INSERT INTO unfinished_deletions VALUES ('8b2c3d4e-bbbb-4ccc-9ddd-eeeeffff0000', "
            "'5d3c2b1a-cccc-4ddd-8eee-ffff00001111', 60, 2);"
            "INSERT INTO pending_discards VALUES ('a', 'b', 'c', NULL, '{}', '{}');"
            "INSERT INTO activity_events (at, code) VALUES (1, 'app_opened');"
            "INSERT INTO auto_stop VALUES (1, 'idle', 1, 5);"
            "INSERT INTO routines (id, name, days, blocks) VALUES ('r', 'Week', 31, '[]');"
            "INSERT INTO preferences VALUES (1, 'month');"
            "INSERT INTO notices VALUES ('privacy_notice', '2026-12-14');"));
    }

    std::int64_t rows_in(const std::string& table) {
        return support::query_int(db_, "SELECT COUNT(*) FROM " + table);
    }

    domain::Enrollment next() const {
        domain::Enrollment enrollment;
        enrollment.server_url = "https://next.example:8443";
        enrollment.device_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
        enrollment.organization_name = "Next Org";
        enrollment.member_name = "Bea";
        enrollment.public_key.fill(0x07);
        enrollment.capture_template = "random_15_min";
        enrollment.idle_minutes = 9;
        enrollment.track_app_usage = true;
        return enrollment;
    }
};

TEST_F(SwitchEnrollment, EmptiesThePreviousDataKeepsTheMembersOwnAndWritesTheRow) {
    plant_a_row_everywhere();
    ASSERT_TRUE(store::switch_enrollment(db_, next()).has_value());
    for (const char* table : kEmptied) EXPECT_EQ(rows_in(table), 0) << table;
    for (const char* table : kKept) EXPECT_EQ(rows_in(table), 1) << table;
    const auto enrollment = store::read_enrollment(db_);
    ASSERT_TRUE(enrollment.has_value() && enrollment->has_value());
    EXPECT_EQ((*enrollment)->server_url, "https://next.example:8443");
    EXPECT_EQ((*enrollment)->device_id, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ((*enrollment)->organization_name, "Next Org");
    EXPECT_EQ((*enrollment)->idle_minutes, 9U);
    EXPECT_TRUE((*enrollment)->track_app_usage);
}

TEST_F(SwitchEnrollment, AFailureLeavesEveryTableAsItWas) {
    plant_a_row_everywhere();
    // A trigger makes the row write fail after the deletions ran.
    ASSERT_TRUE(db_.execute_batch(
        "CREATE TRIGGER refuse BEFORE INSERT ON enrollment BEGIN SELECT RAISE(ABORT, 'no'); END;"
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON enrollment BEGIN SELECT RAISE(ABORT, 'no'); "
        "END;"
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON enrollment BEGIN SELECT RAISE(ABORT, 'no'); "
        "END;"));
    EXPECT_FALSE(store::switch_enrollment(db_, next()).has_value());
    for (const char* table : kEmptied) EXPECT_EQ(rows_in(table), 1) << table;
    EXPECT_EQ(support::query_text(db_, "SELECT organization_name FROM enrollment"),
              "Quenmarlo Labs");
}

}  // namespace
