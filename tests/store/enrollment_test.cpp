// Reading and checking the enrollment row, and whether local data exists.
#include "store/enrollment.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using domain::StoreError;
using store_test::kind_of;
using store_test::run;
using store_test::StoreTest;
using Kind = domain::StoreError::Kind;

class ReadEnrollment : public StoreTest {};

TEST_F(ReadEnrollment, NoRowMeansNotEnrolled) {
    auto enrollment = store::read_enrollment(db_);
    ASSERT_TRUE(enrollment);
    EXPECT_FALSE(*enrollment);
}

TEST_F(ReadEnrollment, ReadsTheRowWithItsAddressReducedAndItsIdentifierCanonical) {
    support::EnrollmentRow row;
    row.server_url = "https://Tracker.Example.TEST:443/agent/";
    row.device_id = "6F1C1C4E-8F7A-4D3B-9A52-3C1F0E9D2B71";
    row.capture_template = "every_10_min";
    row.idle_minutes = 7;
    row.track_app_usage = true;
    support::insert_enrollment(db_, row);

    auto enrollment = store::read_enrollment(db_);
    ASSERT_TRUE(enrollment) << enrollment.error().debug_text();
    ASSERT_TRUE(*enrollment);
    const domain::Enrollment& e = **enrollment;
    EXPECT_EQ(e.server_url, "https://tracker.example.test");
    EXPECT_EQ(e.device_id, support::kDeviceId);
    EXPECT_EQ(e.organization_name, "Quenmarlo Labs");
    EXPECT_EQ(e.member_name, "Ada");
    std::array<std::uint8_t, 32> key{};
    key.fill(0x42);
    EXPECT_EQ(e.public_key, key);
    EXPECT_EQ(e.capture_template, "every_10_min");
    EXPECT_EQ(e.idle_minutes, 7u);
    EXPECT_TRUE(e.track_app_usage);
}

struct FaultCase {
    const char* name;
    support::EnrollmentRow row;
    Kind expected;
};

support::EnrollmentRow with(void (*change)(support::EnrollmentRow&)) {
    support::EnrollmentRow row;
    change(row);
    return row;
}

TEST_F(ReadEnrollment, UnusableRowsAreRefusedInTheOrderAddressDeviceKey) {
    const FaultCase cases[] = {
        {"31-byte key", with([](auto& r) { r.key_length = 31; }), Kind::InvalidEnrollment},
        {"33-byte key", with([](auto& r) { r.key_length = 33; }), Kind::InvalidEnrollment},
        {"empty key", with([](auto& r) { r.key_length = 0; }), Kind::InvalidEnrollment},
        {"plain http", with([](auto& r) { r.server_url = "http://tracker.example.test"; }),
         Kind::ServerNotAllowed},
        {"not a URL", with([](auto& r) { r.server_url = "tracker.example.test"; }),
         Kind::InvalidEnrollment},
        {"credentials in the URL",
         with([](auto& r) { r.server_url = "https://ada:pw@tracker.example.test"; }),
         Kind::InvalidEnrollment},
        {"device id not a UUID", with([](auto& r) { r.device_id = "device-1"; }),
         Kind::InvalidEnrollment},
        {"http checked before the device id", with([](auto& r) {
             r.server_url = "http://tracker.example.test";
             r.device_id = "device-1";
         }),
         Kind::ServerNotAllowed},
        {"http checked before the key", with([](auto& r) {
             r.server_url = "http://tracker.example.test";
             r.key_length = 31;
         }),
         Kind::ServerNotAllowed},
    };
    for (const auto& c : cases) {
        support::insert_enrollment(db_, c.row);
        EXPECT_EQ(kind_of(store::read_enrollment(db_)), c.expected) << c.name;
    }
}

TEST_F(ReadEnrollment, IdleMinutesOutsideUnsigned32BitsIsAConversionError) {
    for (const std::int64_t idle : {std::int64_t{-1}, std::int64_t{4'294'967'296}}) {
        support::EnrollmentRow row;
        row.idle_minutes = idle;
        // The columns are read before any check, so the address fault is not
        // what is reported.
        row.server_url = "http://tracker.example.test";
        support::insert_enrollment(db_, row);
        auto enrollment = store::read_enrollment(db_);
        ASSERT_EQ(kind_of(enrollment), Kind::Database) << idle;
        EXPECT_EQ(enrollment.error().sqlite_code(), 0);
    }
    support::EnrollmentRow largest;
    largest.idle_minutes = 4'294'967'295;
    support::insert_enrollment(db_, largest);
    auto enrollment = store::read_enrollment(db_);
    ASSERT_TRUE(enrollment);
    EXPECT_EQ((*enrollment)->idle_minutes, 4'294'967'295u);
}

TEST_F(ReadEnrollment, PublicKeyStoredAsTextIsAConversionError) {
    support::insert_enrollment(db_);
    run(db_, "UPDATE enrollment SET public_key = 'not a blob'");
    EXPECT_EQ(kind_of(store::read_enrollment(db_)), Kind::Database);
}

TEST_F(ReadEnrollment, AnyNonZeroTrackingFlagIsOn) {
    support::insert_enrollment(db_);
    run(db_, "UPDATE enrollment SET track_app_usage = 2");
    auto enrollment = store::read_enrollment(db_);
    ASSERT_TRUE(enrollment);
    EXPECT_TRUE((*enrollment)->track_app_usage);
}

class HasLocalData : public StoreTest {};

TEST_F(HasLocalData, EmptyStoreHasNone) {
    support::insert_enrollment(db_);
    EXPECT_EQ(store::has_local_data(db_), false);
}

TEST_F(HasLocalData, ATimeEntryAlone) {
    store_test::plant_entry(db_, {});
    EXPECT_EQ(store::has_local_data(db_), true);
}

TEST_F(HasLocalData, AnOutboxScreenshotAlone) {
    without_foreign_keys();
    store_test::plant_shot(db_, {});
    EXPECT_EQ(store::has_local_data(db_), true);
}

}  // namespace
