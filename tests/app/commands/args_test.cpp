// Command names and arguments as the dispatcher reads them, with the exact
// answers the front end gets for bad ones.
#include "app/commands/args.h"

#include <gtest/gtest.h>

#include <array>

#include "app/commands/dispatcher.h"

namespace {

using shell::CommandCall;
using shell::Json;

CommandCall call_with(std::string name, Json args) {
    CommandCall call;
    call.name = std::move(name);
    call.args = std::move(args);
    return call;
}

TEST(CommandNames, MatchOnlyExactly) {
    EXPECT_NE(app::find_command("start_timer"), nullptr);
    EXPECT_NE(app::find_command("open_screen_recording_settings"), nullptr);
    for (const char* name :
         {"start_timez", "Start_timer", "START_TIMER", "start_time", "start_timer ", "start", "",
          "open_screen_recording_settings_", "a_name_that_is_far_too_long_to_be_a_command"}) {
        EXPECT_EQ(app::find_command(name), nullptr) << name;
    }
}

TEST(MsArgument, AcceptsEverySigned64BitInteger) {
    const std::array<std::pair<Json, std::int64_t>, 4> cases{{
        {Json(1766102400000), 1766102400000},
        {Json(-1), -1},
        {Json::parse("9223372036854775807"), INT64_MAX},
        {Json::parse("-9223372036854775808"), INT64_MIN},
    }};
    for (const auto& [value, expected] : cases) {
        auto ms =
            app::read_ms_argument(call_with("agent_status", {{"dayStartMs", value}}), "dayStartMs");
        ASSERT_TRUE(ms) << value;
        EXPECT_EQ(*ms, expected);
    }
}

TEST(MsArgument, RefusesEverythingElseWithTheArgumentErrorText) {
    const std::string prefix = "invalid args `dayStartMs` for command `agent_status`: ";
    const std::vector<std::pair<Json, std::string>> cases{
        {Json::parse("1.0"), "invalid type: floating point `1.0`, expected i64"},
        {Json::parse("1.5"), "invalid type: floating point `1.5`, expected i64"},
        {Json("1766102400000"), "invalid type: string \"1766102400000\", expected i64"},
        {Json(true), "invalid type: boolean `true`, expected i64"},
        {Json(nullptr), "invalid type: null, expected i64"},
        {Json::array({1}), "invalid type: sequence, expected i64"},
        {Json::object({{"a", 1}}), "invalid type: map, expected i64"},
        {Json::parse("9223372036854775808"),
         "invalid value: integer `9223372036854775808`, expected i64"},
    };
    for (const auto& [value, reason] : cases) {
        auto ms =
            app::read_ms_argument(call_with("agent_status", {{"dayStartMs", value}}), "dayStartMs");
        ASSERT_FALSE(ms) << value;
        EXPECT_EQ(ms.error().user_text(), prefix + reason);
    }
}

TEST(Arguments, MissingKeyNonObjectAndBytesBody) {
    EXPECT_EQ(app::read_ms_argument(call_with("agent_status", Json::object()), "dayStartMs")
                  .error()
                  .user_text(),
              "invalid args `dayStartMs` for command `agent_status`: command agent_status missing "
              "required key dayStartMs");
    EXPECT_EQ(app::read_string_argument(call_with("set_note_draft", Json::array()), "note")
                  .error()
                  .user_text(),
              "invalid args `note` for command `set_note_draft`: command set_note_draft missing "
              "required key note");
    CommandCall bytes = call_with("set_note_draft", Json::object());
    bytes.raw_body = std::vector<std::uint8_t>{1, 2, 3};
    EXPECT_EQ(app::read_string_argument(bytes, "note").error().user_text(),
              "invalid args `note` for command `set_note_draft`: command set_note_draft expected a "
              "value for key note but the IPC call used a bytes payload");
}

TEST(Arguments, EnumerationWordsAsTextOrAsSingleKeyObject) {
    constexpr std::array<std::string_view, 2> periods{"week", "month"};
    const auto read = [&](Json value) {
        return app::read_enum_argument(call_with("set_totals_period", {{"period", value}}),
                                       "period", periods);
    };
    EXPECT_EQ(read("week"), 0u);
    EXPECT_EQ(read("month"), 1u);
    EXPECT_EQ(read(Json::object({{"week", nullptr}})), 0u);
    const std::string prefix = "invalid args `period` for command `set_totals_period`: ";
    EXPECT_EQ(read("Week").error().user_text(),
              prefix + "unknown variant `Week`, expected `week` or `month`");
    EXPECT_EQ(read("year").error().user_text(),
              prefix + "unknown variant `year`, expected `week` or `month`");
    EXPECT_FALSE(read(Json::object({{"week", 1}})));
    EXPECT_FALSE(read(7));
}

TEST(MsToDatetime, KeepsRepresentableMomentsAndFallsBackToTheEpoch) {
    EXPECT_EQ(base::to_millis(app::ms_to_datetime(-1)), -1);
    EXPECT_EQ(app::ms_to_datetime(INT64_MAX), base::DateTime{});
    EXPECT_EQ(app::ms_to_datetime(INT64_MIN), base::DateTime{});
    EXPECT_EQ(base::to_millis(app::ms_to_datetime(253402300799999)), 253402300799999);
}

}  // namespace
