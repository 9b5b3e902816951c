// Notices the member has seen or accepted, and the totals period.
#include "store/notices.h"

#include <gtest/gtest.h>

#include "domain/privacy_notice.h"
#include "domain/totals.h"
#include "query_fixture.h"

namespace {

using store::NameNotice;
using store_test::ok;
using store_test::run;
using store_test::StoreTest;
using support::query_int;
using support::query_text;

class Notices : public StoreTest {};

TEST_F(Notices, NameNoticeWithoutARowIsNone) {
    auto notice = store::read_name_notice(db_);
    ASSERT_TRUE(notice);
    EXPECT_FALSE(*notice);
}

TEST_F(Notices, NameNoticeSavedStatesReadBack) {
    ASSERT_TRUE(store::save_name_notice(db_, false));
    EXPECT_EQ(ok(store::read_name_notice(db_)), NameNotice::Due);
    ASSERT_TRUE(store::save_name_notice(db_, true));
    EXPECT_EQ(ok(store::read_name_notice(db_)), NameNotice::Seen);
    EXPECT_EQ(query_text(db_, "SELECT state FROM notices WHERE name = 'vostrel_halyx_name'"),
              "seen");
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM notices"), 1);
}

TEST_F(Notices, NameNoticeInAnyOtherStateCountsAsSeen) {
    for (const char* state : {"DUE", "shown", "", "due "}) {
        run(db_, "DELETE FROM notices");
        auto planted = db_.execute(
            "INSERT INTO notices (name, state) VALUES ('vostrel_halyx_name', ?1)", state);
        ASSERT_TRUE(planted);
        EXPECT_EQ(ok(store::read_name_notice(db_)), NameNotice::Seen) << '"' << state << '"';
    }
}

TEST_F(Notices, PrivacyNoticeIsKeptApartFromTheNameNotice) {
    auto none = store::read_privacy_notice(db_);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    ASSERT_TRUE(store::save_name_notice(db_, true));
    ASSERT_TRUE(store::save_privacy_notice(db_, "2026-01-02"));
    ASSERT_TRUE(store::save_privacy_notice(db_, "2026-12-14"));
    EXPECT_EQ(ok(store::read_privacy_notice(db_)), "2026-12-14");
    EXPECT_EQ(ok(store::read_name_notice(db_)), NameNotice::Seen);
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM notices"), 2);
}

TEST(PrivacyVersionAccepted, OnlyADateOnOrAfterThisBuildsVersionCounts) {
    struct Case {
        std::optional<std::string> stored;
        bool accepted;
    };
    // Texts a server may write that sort after this build's date as bytes
    // but are no date at all count as not accepted.
    const Case cases[] = {
        {"2026-12-14", true},
        {"2026-12-15", true},
        {"2027-01-01", true},
        {"9999-12-31", true},
        {"2026-12-13", false},
        {"2025-12-31", false},
        {"2026-12-1", false},
        {"", false},
        {std::nullopt, false},
        {"9", false},
        {"\xff", false},
        {"2026-12-14b", false},
        {"2026-12-14T00:00:00Z", false},
        {"2026-13-01", false},
        {"2027-02-30", false},
        {"20270-01-01", false},
        {"2027-1-01", false},
        {"2027/01/01", false},
        {" 2027-01-01", false},
        {"2O27-01-01", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(domain::privacy_version_accepted(c.stored), c.accepted)
            << c.stored.value_or("(no row)");
    }
}

TEST_F(Notices, TotalsPeriodIsOneRowThatTheLastChoiceWins) {
    ASSERT_TRUE(store::save_totals_period(db_, domain::TotalsPeriod::Week));
    EXPECT_EQ(query_text(db_, "SELECT totals_period FROM preferences WHERE id = 1"), "week");
    ASSERT_TRUE(store::save_totals_period(db_, domain::TotalsPeriod::Month));
    EXPECT_EQ(query_text(db_, "SELECT totals_period FROM preferences WHERE id = 1"), "month");
    EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM preferences"), 1);
}

}  // namespace
