// The routine file as the agent writes it.
#include "plan/routine_file.h"

#include <gtest/gtest.h>

#include "base/strict_json.h"

namespace {

using nlohmann::json;
using plan::Block;
using plan::BlockKind;
using plan::Placement;

constexpr const char* kRoutineId = "7d3e9c10-5555-4abc-8def-000000000001";
constexpr const char* kFocusId = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162";
constexpr const char* kLunchId = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405163";

plan::Routine weekdays() {
    Block focus{.id = kFocusId, .name = "Focus", .kind = BlockKind::Work, .start = 540, .end = 660};
    focus.pomodoro = plan::Pomodoro{25, 5};
    Block lunch{.id = kLunchId,
                .name = "Lunch",
                .kind = BlockKind::Meal,
                .start = 720,
                .end = 765,
                .placement = Placement::Fixed};
    return plan::Routine{kRoutineId, "Weekdays", 0b0011111, {focus, lunch}};
}

json routine_of(const std::string& text, std::size_t index = 0) {
    return json::parse(text).at("routines").at(index);
}

TEST(RoutineFileWriter, AFileLineByLine) {
    const std::string text = plan::write_routine_file({{weekdays(), {}}});
    const std::string expected = std::string(R"({
  "format": "vostrel-routine",
  "version": 1,
  "routines": [
    {
      "id": ")") + kRoutineId + R"(",
      "name": "Weekdays",
      "days": [
        "mon",
        "tue",
        "wed",
        "thu",
        "fri"
      ],
      "blocks": [
        {
          "name": "Focus",
          "category": "work",
          "placement": "flexible",
          "start": "09:00",
          "end": "11:00",
          "pomodoro": {
            "breakMinutes": 5,
            "focusMinutes": 25
          },
          "x-halyx": {
            "id": ")" + kFocusId +
                                 R"(",
            "part": null,
            "shortened": false
          }
        },
        {
          "name": "Lunch",
          "category": "meal",
          "placement": "fixed",
          "start": "12:00",
          "end": "12:45",
          "x-halyx": {
            "id": ")" + kLunchId +
                                 R"(",
            "part": null,
            "shortened": false
          }
        }
      ],
      "dayStart": "09:00"
    }
  ]
}
)";
    // Without its "dayStart" a reader would lay Focus out from the fixed
    // Lunch block's start, on top of it, and refuse the agent's own file.
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 48);
}

TEST(RoutineFileWriter, EmptyListsDaysAndBlocks) {
    EXPECT_EQ(plan::write_routine_file({}),
              "{\n  \"format\": \"vostrel-routine\",\n  \"version\": 1,\n  \"routines\": []\n}\n");
    const std::string text =
        plan::write_routine_file({{plan::Routine{kRoutineId, "Nothing", 0x80, {}}, {}}});
    EXPECT_NE(text.find("\"days\": [],"), std::string::npos);
    EXPECT_NE(text.find("\"blocks\": []"), std::string::npos);
    EXPECT_EQ(plan::write_day_names(0b1000001), (std::vector<std::string_view>{"mon", "sun"}));
}

TEST(RoutineFileWriter, BlocksSortedByStartInACopy) {
    plan::Routine routine{kRoutineId, "R", 1, {}};
    for (const auto& [id, start] : {std::pair{"00000000-0000-4000-8000-00000000000a", 600u},
                                    std::pair{"00000000-0000-4000-8000-00000000000b", 540u},
                                    std::pair{"00000000-0000-4000-8000-00000000000c", 600u}}) {
        routine.blocks.push_back(Block{.id = id, .name = "x", .start = start, .end = start + 10});
    }
    const auto blocks = routine_of(plan::write_routine_file({{routine, {}}})).at("blocks");
    EXPECT_EQ(blocks[0]["x-halyx"]["id"], "00000000-0000-4000-8000-00000000000b");
    EXPECT_EQ(blocks[1]["x-halyx"]["id"], "00000000-0000-4000-8000-00000000000a");
    EXPECT_EQ(blocks[2]["x-halyx"]["id"], "00000000-0000-4000-8000-00000000000c");
    EXPECT_EQ(routine.blocks[0].start, 600U);
}

TEST(RoutineFileWriter, AWholeDayBlockEndsAt2400) {
    const plan::Routine routine{
        kRoutineId,
        "All day",
        1,
        {Block{
            .id = kFocusId, .name = "x", .start = 0, .end = 1440, .placement = Placement::Fixed}}};
    const auto block = routine_of(plan::write_routine_file({{routine, {}}})).at("blocks").at(0);
    EXPECT_EQ(block["start"], "00:00");
    EXPECT_EQ(block["end"], "24:00");
}

TEST(RoutineFileWriter, TheFilesOwnWordingComesBackWhileUnchanged) {
    plan::Routine routine = weekdays();
    routine.blocks[1].kind = BlockKind::Personal;
    plan::Exchange exchange;
    exchange.id = "morning";
    exchange.routine =
        json::parse(R"({"colour":"teal","dayStart":"08:30","id":"ignored","name":"ignored"})");
    exchange.file = json::parse(R"({"zeta":1,"exportedBy":{"b":2,"a":1},"format":"no"})");
    // Focus was imported with a Pomodoro object of the file's own and a
    // length in minutes; Lunch as a "rest" block with a "soft" placement.
    Block focus_imported = routine.blocks[0];
    exchange.blocks[kFocusId] = plan::BlockOrigin{
        json::parse(
            R"({"name":"Focus","category":"work","placement":"flexible","minutes":120,"id":"f-1",)"
            R"("pomodoro":{"focusMinutes":25,"breakMinutes":5,"count":4,"longBreakMinutes":15}})"),
        focus_imported};
    Block lunch_imported = routine.blocks[1];
    exchange.blocks[kLunchId] = plan::BlockOrigin{
        json::parse(R"({"name":"Lunch","category":"rest","placement":"soft","start":"12:00"})"),
        lunch_imported};

    auto exported = routine_of(plan::write_routine_file({{routine, exchange}}));
    EXPECT_EQ(exported["id"], "morning");
    EXPECT_EQ(exported["colour"], "teal");
    EXPECT_EQ(exported["name"], "Weekdays");
    auto focus = exported["blocks"][0];
    EXPECT_EQ(focus["minutes"], 120);
    EXPECT_EQ(focus["id"], "f-1") << "a block-level id is a kept member";
    EXPECT_EQ(focus["pomodoro"].dump(),
              R"({"breakMinutes":5,"count":4,"focusMinutes":25,"longBreakMinutes":15})");
    auto lunch = exported["blocks"][1];
    EXPECT_EQ(lunch["category"], "rest");
    EXPECT_EQ(lunch["placement"], "soft");

    // Once the member lengthens Focus and makes Lunch a work block, the file's
    // count and category no longer describe them.
    routine.blocks[0].end = 780;
    routine.blocks[1].kind = BlockKind::Work;
    const std::string text = plan::write_routine_file({{routine, exchange}});
    exported = routine_of(text);
    focus = exported["blocks"][0];
    EXPECT_EQ(focus["minutes"], 240);
    EXPECT_EQ(focus["end"], "13:00");
    EXPECT_EQ(focus["pomodoro"].dump(),
              R"({"breakMinutes":5,"focusMinutes":25,"longBreakMinutes":15})");
    EXPECT_EQ(exported["blocks"][1]["category"], "work");
    EXPECT_EQ(exported["blocks"][1]["placement"], "soft") << "the placement is unchanged";

    // Kept file members sorted by key, nested ones too, and never the
    // writer's own keys twice.
    const auto at = [&](const char* needle) { return text.find(needle); };
    EXPECT_LT(at("\"routines\""), at("\"exportedBy\""));
    EXPECT_LT(at("\"exportedBy\""), at("\"zeta\""));
    EXPECT_LT(at("\"a\": 1"), at("\"b\": 2"));
    EXPECT_EQ(text.find("\"format\"", at("\"format\"") + 1), std::string::npos);
}

TEST(RoutineFileWriter, TheFirstRoutineGivenDecidesAKeptFileMember) {
    plan::Exchange first;
    first.file = json::parse(R"({"source":"first"})");
    plan::Exchange second;
    second.file = json::parse(R"({"source":"second"})");
    plan::Routine other = weekdays();
    other.id = "7d3e9c10-5555-4abc-8def-000000000002";
    const auto document =
        json::parse(plan::write_routine_file({{weekdays(), first}, {other, second}}));
    EXPECT_EQ(document["source"], "first");
}

TEST(RoutineFileWriter, NamesAreEscapedOnlyWhereJsonMustBe) {
    plan::Routine routine = weekdays();
    routine.blocks[0].name = "Say \"hi\"\t/caf\xc3\xa9\x01";
    const std::string text = plan::write_routine_file({{routine, {}}});
    EXPECT_NE(text.find(R"("name": "Say \"hi\"\t/café\u0001")"), std::string::npos) << text;
}

TEST(RoutineFileWriter, AnEarlyFlexibleFirstBlockCarriesADayStart) {
    // The reader would lay a flexible first block out from 08:00, or from the
    // first fixed block; the file says where it really begins.
    plan::Routine early{
        kRoutineId, "Early", 1, {Block{.id = kFocusId, .name = "Dawn", .start = 300, .end = 360}}};
    EXPECT_EQ(routine_of(plan::write_routine_file({{early, {}}}))["dayStart"], "05:00");
    plan::Routine late = early;
    late.blocks[0].start = 540;
    late.blocks[0].end = 600;
    EXPECT_FALSE(routine_of(plan::write_routine_file({{late, {}}})).contains("dayStart"));
    plan::Routine before_fixed = late;
    before_fixed.blocks.push_back(Block{
        .id = kLunchId, .name = "Call", .start = 700, .end = 730, .placement = Placement::Fixed});
    EXPECT_EQ(routine_of(plan::write_routine_file({{before_fixed, {}}}))["dayStart"], "09:00");
}

TEST(ClockTime, ReadsOnlyTheExactForm) {
    EXPECT_EQ(plan::parse_time_of_day("00:00"), 0U);
    EXPECT_EQ(plan::parse_time_of_day("23:59"), 1439U);
    EXPECT_EQ(plan::parse_time_of_day("09:05"), 545U);
    for (const char* bad :
         {"24:00", "9:05", "09:5", " 9:05", "09:05 ", "+9:05", "12:60", "0905", "09-05"}) {
        EXPECT_EQ(plan::parse_time_of_day(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(plan::clock_time_text(545), "09:05");
    EXPECT_EQ(plan::clock_time_text(1440), "24:00");
}

}  // namespace
