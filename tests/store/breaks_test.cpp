// The open break and its end.
#include "store/breaks.h"

#include <gtest/gtest.h>

#include "query_fixture.h"
#include "store/break_uploads.h"

namespace {

using domain::BreakKind;
using store_test::at_ms;
using store_test::kind_of;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using Kind = domain::StoreError::Kind;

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
        plant(kBreak1, std::string(domain::break_kind_text(kind)), ms_at(10, 0), ms_at(10, 5),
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

domain::Break value_of(const std::string& id, BreakKind kind, std::int64_t started,
                       std::int64_t ends) {
    return domain::Break{.id = id,
                         .kind = kind,
                         .started_at = at_ms(started),
                         .ends_at = at_ms(ends),
                         .ended_at = std::nullopt,
                         .revision = 0};
}

TEST_F(Breaks, AnInsertedBreakIsAlwaysOpenAtRevisionOne) {
    auto value = value_of(kBreak1, BreakKind::Meal, ms_at(12, 0), ms_at(12, 30));
    value.started_at += std::chrono::microseconds{999};  // below a millisecond: dropped
    value.ended_at = at_ms(ms_at(12, 10));
    value.revision = 7;
    ASSERT_TRUE(store::insert_break(db_, value));

    EXPECT_EQ(support::query_text(db_, "SELECT kind FROM breaks"), "meal");
    EXPECT_EQ(query_int(db_, "SELECT started_at FROM breaks"), ms_at(12, 0));
    EXPECT_EQ(query_int(db_, "SELECT ends_at FROM breaks"), ms_at(12, 30));
    EXPECT_EQ(query_int(db_, "SELECT ended_at IS NULL FROM breaks"), 1);
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 1);
    EXPECT_EQ(query_int(db_, "SELECT synced_revision FROM breaks"), 0);
    EXPECT_EQ(query_int(db_, "SELECT announced FROM breaks"), 0);
    auto open = store::query_open_break(db_);
    ASSERT_TRUE(open && *open);
    EXPECT_EQ((*open)->id, kBreak1);
}

TEST_F(Breaks, OnlyTheEndRaisesTheRevision) {
    ASSERT_TRUE(store::insert_break(
        db_, value_of(kBreak1, BreakKind::Pomodoro, ms_at(10, 0), ms_at(10, 5))));
    ASSERT_TRUE(store::extend_open_break(db_, kBreak1, at_ms(ms_at(10, 20))));
    EXPECT_EQ(query_int(db_, "SELECT ends_at FROM breaks"), ms_at(10, 20));
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 1);

    auto first = store::mark_break_announced(db_, kBreak1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    auto second = store::mark_break_announced(db_, kBreak1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    EXPECT_EQ(query_int(db_, "SELECT announced FROM breaks"), 1);
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 1);

    ASSERT_TRUE(store::end_break(db_, kBreak1, at_ms(ms_at(10, 25))));
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 2);

    // An ended break keeps its planned end.
    ASSERT_TRUE(store::extend_open_break(db_, kBreak1, at_ms(ms_at(11, 0))));
    EXPECT_EQ(query_int(db_, "SELECT ends_at FROM breaks"), ms_at(10, 20));
    EXPECT_EQ(query_int(db_, "SELECT revision FROM breaks"), 2);
}

TEST_F(Breaks, UnsyncedBreaksAreThoseBehindTheirRevisionByStart) {
    plant(kBreak2, "meal", ms_at(13, 0), ms_at(13, 30), ms_at(13, 20), 2);
    plant(kBreak1, "personal", ms_at(9, 0), ms_at(9, 10), std::nullopt, 1);
    plant("5a0c1e2f-3333-4aaa-8bbb-cccc00000003", "pomodoro", ms_at(8, 0), ms_at(8, 5), ms_at(8, 5),
          1);
    run(db_, "UPDATE breaks SET synced_revision = 1 WHERE id LIKE '%0003'");
    run(db_, "UPDATE breaks SET synced_revision = 1 WHERE id = '" + std::string(kBreak2) + "'");

    auto unsynced = store::unsynced_breaks(db_);
    ASSERT_TRUE(unsynced) << unsynced.error().debug_text();
    ASSERT_EQ(unsynced->size(), 2u);
    EXPECT_EQ((*unsynced)[0].id, kBreak1);
    EXPECT_EQ((*unsynced)[1].id, kBreak2);
    EXPECT_EQ((*unsynced)[1].ended_at, at_ms(ms_at(13, 20)));
    EXPECT_EQ((*unsynced)[1].revision, 2);

    run(db_, "UPDATE breaks SET kind = 'nap' WHERE id = '" + std::string(kBreak2) + "'");
    EXPECT_EQ(kind_of(store::unsynced_breaks(db_)), Kind::InvalidRow);
}

TEST_F(Breaks, BreakSecondsAreClippedToTheWindowInWholeSeconds) {
    struct Row {
        std::int64_t started;
        std::optional<std::int64_t> ended;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::int64_t expected;
    };
    const std::int64_t from = ms_at(0, 0);
    const std::int64_t to = from + 86'400'000;
    const std::int64_t now = ms_at(15, 0);
    const Case cases[] = {
        {"none", {}, 0},
        {"inside", {{ms_at(12, 0), ms_at(12, 30)}}, 1800},
        {"started before the window", {{from - 600'000, from + 60'000}}, 60},
        {"open until now", {{ms_at(14, 0), std::nullopt}}, 3600},
        {"under a second", {{ms_at(12, 0), ms_at(12, 0) + 999}}, 0},
        {"two of 1.5 s",
         {{ms_at(12, 0), ms_at(12, 0) + 1500}, {ms_at(13, 0), ms_at(13, 0) + 1500}},
         2},
        {"ended exactly at the start", {{from - 60'000, from}}, 0},
        {"started exactly at the end", {{to, to + 60'000}}, 0},
        {"running past the end", {{to - 30'000, to + 60'000}}, 30},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM breaks");
        int n = 0;
        for (const auto& row : c.rows) {
            plant("5a0c1e2f-1111-4aaa-8bbb-cccc0000000" + std::to_string(++n), "meal", row.started,
                  row.started + 1, row.ended);
        }
        auto seconds = store::break_seconds_between(db_, at_ms(from), at_ms(to), at_ms(now));
        ASSERT_TRUE(seconds) << c.name;
        EXPECT_EQ(*seconds, c.expected) << c.name;
    }
}

}  // namespace
