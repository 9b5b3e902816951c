// The bodies the round sends, byte for byte, and the answers it reads.
#include "sync/wire.h"

#include <gtest/gtest.h>

#include "sync/discards.h"
#include "sync/totals.h"
#include "sync/wire_time.h"

namespace {

using namespace std::chrono;

base::DateTime at_ms(std::int64_t ms) { return *base::datetime_from_millis(ms); }

TEST(Wire, TimesAreUtcWithAFractionOnlyWhenTheMillisecondsAreNotZero) {
    EXPECT_EQ(synchro::wire_time(at_ms(1'766'041'827'500)), "2025-12-18T07:10:27.5Z");
    EXPECT_EQ(synchro::wire_time(at_ms(1'766'041'827'000)), "2025-12-18T07:10:27Z");
    EXPECT_EQ(synchro::wire_time(at_ms(1'766'041'827'120)), "2025-12-18T07:10:27.12Z");
    EXPECT_EQ(synchro::wire_time(at_ms(-62'167'219'200'001)), std::nullopt);  // year -1
}

TEST(Wire, TimeEntryUploadKeepsItsMemberOrderAndLeavesOutAMissingSummary) {
    domain::TimeEntry entry{"0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11",
                            at_ms(1'766'041'827'500),
                            at_ms(1'766'045'427'000),
                            false,
                            "Fix \"the\"\nbug",
                            3,
                            std::nullopt};
    EXPECT_EQ(synchro::time_entry_upload_json(entry),
              R"({"revision":3,"started_at":"2025-12-18T07:10:27.5Z",)"
              R"("ended_at":"2025-12-18T08:10:27Z","is_running":false,"note":"Fix \"the\"\nbug"})");
    entry.note.reset();
    entry.running = true;
    entry.app_usage = store::Bytes{0x00, 0xff, 0x10, 0x7f};
    EXPECT_EQ(
        synchro::time_entry_upload_json(entry),
        R"({"revision":3,"started_at":"2025-12-18T07:10:27.5Z",)"
        R"("ended_at":"2025-12-18T08:10:27Z","is_running":true,"note":null,"app_usage":"AP8Qfw=="})");
}

TEST(Wire, RejectedReportAndScreenshotMetadata) {
    domain::RejectedEntry rejected{
        {"0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11", at_ms(1'766'041'827'000), at_ms(1'766'041'887'250),
         false, std::nullopt, 7, std::nullopt},
        domain::RejectionReason::InvalidTimes};
    EXPECT_EQ(synchro::rejected_entry_report_json(rejected),
              R"({"entry_id":"0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11","revision":7,)"
              R"("started_at":"2025-12-18T07:10:27Z","ended_at":"2025-12-18T07:11:27.25Z",)"
              R"("note":null,"reason":"invalid_interval"})");
    store::OutboxShot shot{"11111111-0000-4000-8000-000000000001",
                           "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11",
                           at_ms(1'766'041'827'000),
                           3,
                           {},
                           {}};
    EXPECT_EQ(synchro::screenshot_metadata_json(shot),
              R"({"id":"11111111-0000-4000-8000-000000000001",)"
              R"("time_entry_id":"0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11",)"
              R"("captured_at":"2025-12-18T07:10:27Z","screen_count":3})");
}

TEST(Wire, RefusalCodesMapOntoTheFirstEightReasonsAndEverythingElseIsOther) {
    struct Case {
        api::ApiError error;
        std::string_view stored;
    };
    const std::vector<Case> cases = {
        {api::ApiError::refused({"time_entry_overlap", "x"}), "time_entry_overlap"},
        {api::ApiError::refused({"time_entry_conflict", "x"}), "time_entry_conflict"},
        {api::ApiError::refused({"invalid_interval", "x"}), "invalid_interval"},
        {api::ApiError::refused({"Time_Entry_Overlap", "x"}), "other"},
        {api::ApiError::refused({"other", "x"}), "other"},
        {api::ApiError::refused({"", "x"}), "other"},
        {api::ApiError::unexpected_response(), "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(synchro::rejection_code(synchro::rejection_reason_of(c.error)), c.stored)
            << c.error.debug_text();
    }
}

TEST(Wire, DayPlanSendsOnlyWorkBlocksAtThePlansOffset) {
    using plan::Block;
    plan::StoredDayPlan plan{year{2026} / December / 14, minutes{60}, {}, 4};
    plan.blocks = {
        Block{"a0000000-0000-4000-8000-000000000001", "Deep \"work\"", plan::BlockKind::Work, 540,
              600, plan::Placement::Fixed, plan::Pomodoro{25, 5}},
        Block{"a0000000-0000-4000-8000-000000000002", "Lunch", plan::BlockKind::Meal, 720, 780},
        Block{"a0000000-0000-4000-8000-000000000003", "Empty", plan::BlockKind::Work, 800, 800},
        Block{"a0000000-0000-4000-8000-000000000004", "Late", plan::BlockKind::Work, 1380, 1440},
    };
    EXPECT_EQ(synchro::day_plan_upload_json(plan),
              R"({"day":"2026-12-14","blocks":[)"
              R"({"id":"a0000000-0000-4000-8000-000000000001","name":"Deep \"work\"",)"
              R"("starts_at":"2026-12-14T09:00:00+01:00","ends_at":"2026-12-14T10:00:00+01:00",)"
              R"("placement":"fixed","pomodoro":{"work_minutes":25,"break_minutes":5}},)"
              R"({"id":"a0000000-0000-4000-8000-000000000004","name":"Late",)"
              R"("starts_at":"2026-12-14T23:00:00+01:00","ends_at":"2026-12-15T00:00:00+01:00",)"
              R"("placement":"flexible","pomodoro":null}]})");
    plan.offset = minutes{0};
    plan.blocks.resize(1);
    EXPECT_EQ(synchro::day_plan_upload_json(plan),
              R"({"day":"2026-12-14","blocks":[)"
              R"({"id":"a0000000-0000-4000-8000-000000000001","name":"Deep \"work\"",)"
              R"("starts_at":"2026-12-14T09:00:00Z","ends_at":"2026-12-14T10:00:00Z",)"
              R"("placement":"fixed","pomodoro":{"work_minutes":25,"break_minutes":5}}]})");
    plan.offset = minutes{-330};
    plan.blocks = {plan.blocks[0]};
    plan.blocks[0].kind = plan::BlockKind::Personal;
    EXPECT_EQ(synchro::day_plan_upload_json(plan), R"({"day":"2026-12-14","blocks":[]})");
}

TEST(Wire, BreakSendsItsStartAndActualEndOnly) {
    domain::Break open{"b0000000-0000-4000-8000-000000000001",
                       domain::BreakKind::Meal,
                       at_ms(1'766'041'827'000),
                       at_ms(1'766'045'427'000),
                       std::nullopt,
                       1};
    EXPECT_EQ(synchro::break_upload_json(open),
              R"({"started_at":"2025-12-18T07:10:27Z","ended_at":null})");
    open.ended_at = at_ms(1'766'043'000'100);
    EXPECT_EQ(synchro::break_upload_json(open),
              R"({"started_at":"2025-12-18T07:10:27Z","ended_at":"2025-12-18T07:30:00.1Z"})");
}

TEST(Wire, DiscardResultIsAnObjectOrAOneElementArray) {
    EXPECT_EQ(synchro::decode_discard_result(R"({"seconds_removed":42,"extra":[1]})"), 42);
    EXPECT_EQ(synchro::decode_discard_result(" [ -3 ] "), -3);
    for (std::string_view bad :
         {R"({})", R"({"seconds_removed":1.0})", R"({"seconds_removed":"1"})",
          R"({"seconds_removed":1,"seconds_removed":2})", "[1,2]", R"({"seconds_removed":1} x)",
          ""}) {
        auto decoded = synchro::decode_discard_result(bad);
        ASSERT_FALSE(decoded) << bad;
        EXPECT_EQ(decoded.error().kind(), api::ApiError::Kind::UnexpectedResponse) << bad;
    }
}

TEST(Wire, Rfc3339ReadsOffsetsAndFractionsAndRefusesOtherTexts) {
    EXPECT_EQ(synchro::parse_rfc3339("2026-12-14T09:00:00+01:00"),
              base::DateTime{sys_days{year{2026} / December / 14} + hours{8}});
    EXPECT_EQ(synchro::parse_rfc3339("2026-12-14t08:00:00.25z"),
              base::DateTime{sys_days{year{2026} / December / 14} + hours{8} + milliseconds{250}});
    for (std::string_view bad :
         {"2026-12-14", "2026-02-30T00:00:00Z", "2026-12-14T24:00:00Z", "2026-12-14T08:00:00",
          "2026-12-14T08:00:00.Z", "2026-12-14T08:00:00Z ", "2026-12-14 08:00:00Z"}) {
        EXPECT_EQ(synchro::parse_rfc3339(bad), std::nullopt) << bad;
    }
}

TEST(Wire, DiscardBodyRoundTripsAndKeepsItsOrder) {
    synchro::DiscardBody body;
    body.id = "d0000000-0000-4000-8000-000000000001";
    body.entry.id = "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11";
    body.entry.started_at = at_ms(1'766'041'827'000);
    body.entry.note = "a \"q\"\nb";
    body.entry.revision = 5;
    body.interval_start = at_ms(1'766'041'927'000);
    body.captured_at = at_ms(1'766'042'027'120);
    synchro::Continuation continuation;
    continuation.id = "c0000000-0000-4000-8000-000000000001";
    continuation.ended_at = at_ms(1'766'043'027'000);
    continuation.is_running = true;
    body.continuation = continuation;
    const auto text = synchro::write_discard_body(body);
    EXPECT_EQ(text,
              R"({"id":"d0000000-0000-4000-8000-000000000001",)"
              R"("entry":{"id":"0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11",)"
              R"("started_at":"2025-12-18T07:10:27Z","note":"a \"q\"\nb","revision":5},)"
              R"("interval_start":"2025-12-18T07:12:07Z","captured_at":"2025-12-18T07:13:47.12Z",)"
              R"("continuation":{"id":"c0000000-0000-4000-8000-000000000001",)"
              R"("ended_at":"2025-12-18T07:30:27Z","is_running":true,"note":null,"revision":1}})");
    EXPECT_EQ(synchro::read_discard_body(*text), body);
    body.continuation.reset();
    EXPECT_EQ(synchro::read_discard_body(*synchro::write_discard_body(body)), body);
    EXPECT_EQ(synchro::write_original_entry({1'766'041'827'000, true, 4}),
              R"({"ended_at":1766041827000,"is_running":true,"synced_revision":4})");
}

TEST(Totals, PathAndAnswer) {
    const engine::TotalsRange range{
        base::DateTime{sys_days{year{2026} / December / 13} + hours{23}},
        base::DateTime{sys_days{year{2026} / November / 30} + hours{23}}};
    EXPECT_EQ(synchro::totals_path(range),
              "/v1/agent/totals?week_start=2026-12-13T23:00:00Z&month_start=2026-11-30T23:00:00Z");
    auto body = synchro::decode_totals_body(
        R"({"week_seconds":3600,"month_seconds":7200,"as_of":"2026-12-18T10:00:00Z","x":null})");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->day_seconds, std::nullopt);
    EXPECT_EQ(body->week_seconds, 3600);
    auto array = synchro::decode_totals_body(R"([5, 3600, 7200, "2026-12-18T11:00:00+01:00"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->day_seconds, 5);
    EXPECT_EQ(array->as_of, body->as_of);
    for (
        std::string_view bad :
        {R"({"month_seconds":7200,"as_of":"2026-12-18T10:00:00Z"})",
         R"({"week_seconds":1,"month_seconds":2,"as_of":"yesterday"})",
         R"({"week_seconds":1.5,"month_seconds":2,"as_of":"2026-12-18T10:00:00Z"})",
         R"({"week_seconds":1,"week_seconds":1,"month_seconds":2,"as_of":"2026-12-18T10:00:00Z"})"}) {
        EXPECT_FALSE(synchro::decode_totals_body(bad)) << bad;
    }
}

}  // namespace
