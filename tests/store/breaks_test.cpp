// The open break and its end.
#include "store/breaks.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using store::BreakKind;
using store_test::at_ms;
using store_test::kind_of;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using Kind = store::StoreError::Kind;

constexpr const char* kBreak1 = "5a0c1e2f-1111-4aaa-8bbb-cccc00000001";
constexpr const char* kBreak2 = "5a0c1e2f-2222-4aaa-8bbb-cccc00000002";

class Breaks : public StoreTest {
  protected:
    void plant(const std::string& id, const std::string& kind, std::int64_t started,
               std::int64_t ends, std::optional<std::int64_t> ended, std::int64_t revision = 1) {
        auto done = db_.execute(
            "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, "
            "synced_revision) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)",
            id, kind, started, ends, ended, revision);
        ASSERT_TRUE(done) << done.error().debug_text();
    }
};

TEST_F(Breaks, NoOpenBreakWhenEveryBreakHasEnded) {
    auto none = store::query_open_break(db_);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    plant(kBreak1, "meal", ms_at(12, 0), ms_at(12, 30), ms_at(12, 25));
    auto still_none = store::query_open_break(db_);
    ASSERT_TRUE(still_none);
    EXPECT_FALSE(*still_none);
}

TEST_F(Breaks, OfTwoOpenBreaksTheOneThatStartedLater) {
    plant(kBreak2, "personal", ms_at(14, 0), ms_at(14, 10), std::nullopt, 3);
    plant(kBreak1, "pomodoro", ms_at(10, 0), ms_at(10, 5), std::nullopt);

    auto open = store::query_open_break(db_);
    ASSERT_TRUE(open) << open.error().debug_text();
    ASSERT_TRUE(*open);
    EXPECT_EQ((*open)->id, kBreak2);
    EXPECT_EQ((*open)->kind, BreakKind::Personal);
    EXPECT_EQ((*open)->started_at, at_ms(ms_at(14, 0)));
    EXPECT_EQ((*open)->ends_at, at_ms(ms_at(14, 10)));
    EXPECT_FALSE((*open)->ended_at);
    EXPECT_EQ((*open)->revision, 3);
}

TEST_F(Breaks, EveryKindReadsBack) {
    for (const BreakKind kind : {BreakKind::Pomodoro, BreakKind::Meal, BreakKind::Personal}) {
        run(db_, "DELETE FROM breaks");
        plant(kBreak1, std::string(store::break_kind_text(kind)), ms_at(10, 0), ms_at(10, 5),
              std::nullopt);
        auto open = store::query_open_break(db_);
        ASSERT_TRUE(open);
        ASSERT_TRUE(*open);
        EXPECT_EQ((*open)->kind, kind);
    }
}

TEST_F(Breaks, AnUpperCaseIdentifierIsAcceptedAndReadCanonical) {
    plant("5A0C1E2F-1111-4AAA-8BBB-CCCC00000001", "meal", ms_at(12, 0), ms_at(12, 30),
          std::nullopt);
    auto open = store::query_open_break(db_);
    ASSERT_TRUE(open);
    ASSERT_TRUE(*open);
    EXPECT_EQ((*open)->id, kBreak1);
}

TEST_F(Breaks, ADamagedOpenBreakIsRefused) {
    struct Case {
        const char* name;
        std::string id;
        std::string kind;
        std::int64_t started;
        std::int64_t ends;
        Kind expected;
    };
    const Case cases[] = {
        {"identifier not a UUID", "break-1", "meal", ms_at(12, 0), ms_at(12, 30), Kind::InvalidRow},
        {"unknown kind", kBreak1, "lunch", ms_at(12, 0), ms_at(12, 30), Kind::InvalidRow},
        {"kind in capitals", kBreak1, "Meal", ms_at(12, 0), ms_at(12, 30), Kind::InvalidRow},
        {"start after 9999", kBreak1, "meal", store_test::kAfterLastMs, store_test::kAfterLastMs,
         Kind::InvalidRow},
        {"planned end before -9999", kBreak1, "meal", ms_at(12, 0), store_test::kBeforeFirstMs,
         Kind::InvalidRow},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM breaks");
        plant(c.id, c.kind, c.started, c.ends, std::nullopt);
        auto open = store::query_open_break(db_);
        ASSERT_EQ(kind_of(open), c.expected) << c.name;
        EXPECT_EQ(open.error().user_text(), "a saved row is damaged") << c.name;
    }
}

TEST_F(Breaks, ARevisionStoredAsTextIsAConversionError) {
    plant(kBreak1, "meal", ms_at(12, 0), ms_at(12, 30), std::nullopt);
    run(db_, "UPDATE breaks SET revision = 'one'");
    EXPECT_EQ(kind_of(store::query_open_break(db_)), Kind::Database);
}

TEST_F(Breaks, EndingClosesTheOpenBreakOnce) {
    plant(kBreak1, "pomodoro", ms_at(10, 0), ms_at(10, 5), std::nullopt);
    ASSERT_TRUE(store::end_break(db_, kBreak1, at_ms(ms_at(10, 3))));
    EXPECT_EQ(query_int(db_, "SELECT ended_at FROM breaks"), ms_at(10, 3));
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 2);
    auto open = store::query_open_break(db_);
    ASSERT_TRUE(open);
    EXPECT_FALSE(*open);

    // An ended break keeps its end and revision, without error.
    ASSERT_TRUE(store::end_break(db_, kBreak1, at_ms(ms_at(10, 4))));
    EXPECT_EQ(query_int(db_, "SELECT ended_at FROM breaks"), ms_at(10, 3));
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 2);
}

}  // namespace
