// Reading and checking routine files: what each bad file is answered with,
// and how the forms a file may take come in.
#include "plan/routine_import.h"

#include <gtest/gtest.h>

#include "base/json_text.h"

namespace {

using nlohmann::json;
using plan::BlockKind;
using plan::ImportErrorKind;
using plan::Placement;

constexpr const char* kStoredId = "7d3e9c10-5555-4abc-8def-000000000001";

std::string file_with(const std::string& routines) {
    return R"({"format":"vostrel-routine","version":1,"routines":)" + routines + "}";
}

// A routine around the given blocks; "days" and "id" may be replaced.
std::string routine_with(const std::string& blocks, const std::string& name = "Week",
                         const std::string& rest = R"("id":"r1","days":["mon"])") {
    return R"({"name":")" + name + R"(",)" + rest + R"(,"blocks":)" + blocks + "}";
}

std::string rejection(std::string_view text,
                      const std::vector<plan::RoutineWithExchange>& stored = {}) {
    auto read = plan::read_routine_file(text, stored);
    if (read) return "accepted";
    return base::json_text(plan::import_error_json(read.error()));
}

plan::RoutineFileContent accepted(std::string_view text,
                                  const std::vector<plan::RoutineWithExchange>& stored = {}) {
    auto read = plan::read_routine_file(text, stored);
    EXPECT_TRUE(read) << base::json_text(plan::import_error_json(read.error()));
    return read ? std::move(*read) : plan::RoutineFileContent{};
}

std::string invalid(const std::string& problems) {
    return R"({"kind":"invalid","problems":[)" + problems + "]}";
}

std::string problem(const char* routine, const char* block, const std::string& issue) {
    const auto label = [](const char* text) {
        return text ? "\"" + std::string(text) + "\"" : std::string("null");
    };
    return R"({"routine":)" + label(routine) + R"(,"block":)" + label(block) + R"(,"issue":)" +
           issue + "}";
}

TEST(RoutineImport, EveryBadFileGetsItsProblem) {
    const std::string fixed = R"("category":"work","placement":"fixed")";
    struct Case {
        const char* what;
        std::string file;
        std::string answer;
    };
    const Case cases[] = {
        {"not JSON", "{\"format\":", R"({"kind":"notJson"})"},
        {"a repeated key", R"({"format":"vostrel-routine","format":"vostrel-routine","version":1})",
         R"({"kind":"notJson"})"},
        {"an array", "[]", R"({"kind":"notRoutineFile"})"},
        {"another format's case", R"({"format":"Vostrel-Routine","version":1,"routines":[]})",
         R"({"kind":"notRoutineFile"})"},
        {"no version", R"({"format":"vostrel-routine","routines":[]})",
         R"({"kind":"notRoutineFile"})"},
        {"version 2", R"({"format":"vostrel-routine","version":2})",
         R"({"kind":"unsupportedVersion","version":"2"})"},
        {"version 1.0", R"({"format":"vostrel-routine","version":1.0})",
         R"({"kind":"unsupportedVersion","version":"1.0"})"},
        {"version as text", R"({"format":"vostrel-routine","version":"1"})",
         R"({"kind":"unsupportedVersion","version":"\"1\""})"},
        {"no routines", R"({"format":"vostrel-routine","version":1})",
         invalid(problem(nullptr, nullptr, R"({"code":"missing","field":"routines"})"))},
        {"routines not a list", file_with("{}"),
         invalid(problem(nullptr, nullptr, R"({"code":"wrongType","field":"routines"})"))},
        {"51 routines, each broken",
         file_with("[" +
                   [] {
                       std::string many = "1";
                       for (int i = 1; i < 51; ++i) many += ",1";
                       return many;
                   }() +
                   "]"),
         invalid(problem(nullptr, nullptr, R"({"code":"tooManyRoutines","maximum":50})"))},
        {"a routine that is no object", file_with("[5]"),
         invalid(problem("#1", nullptr, R"({"code":"wrongType","field":"routine"})"))},
        {"wrong types at the routine level",
         file_with(R"([{"id":7,"name":["x"],"days":"mon","blocks":{}}])"),
         invalid(problem("#1", nullptr, R"({"code":"wrongType","field":"id"})") + "," +
                 problem("#1", nullptr, R"({"code":"wrongType","field":"name"})") + "," +
                 problem("#1", nullptr, R"({"code":"wrongType","field":"days"})") + "," +
                 problem("#1", nullptr, R"({"code":"wrongType","field":"blocks"})"))},
        {"missing members, labelled by id", file_with(R"([{"id":" r9 ","name":"   "}])"),
         invalid(problem("r9", nullptr, R"({"code":"emptyName"})") + "," +
                 problem("r9", nullptr, R"({"code":"missing","field":"days"})") + "," +
                 problem("r9", nullptr, R"({"code":"missing","field":"blocks"})"))},
        {"an empty id and a name of 81",
         file_with(R"([{"id":"","name":")" + std::string(81, 'n') + R"(","days":[],"blocks":[]}])"),
         invalid(problem(std::string(81, 'n').c_str(), nullptr, R"({"code":"emptyId"})") + "," +
                 problem(std::string(81, 'n').c_str(), nullptr, R"({"code":"nameTooLong"})"))},
        {"unknown and repeated days",
         file_with("[" + routine_with("[]", "Week", R"("id":"r1","days":["mon","Tue",3,"mon"])") +
                   "]"),
         invalid(problem("Week", nullptr, R"({"code":"unknownDay","day":"Tue"})") + "," +
                 problem("Week", nullptr, R"({"code":"wrongType","field":"days"})") + "," +
                 problem("Week", nullptr, R"({"code":"repeatedDay","day":"mon"})"))},
        {"a bad day start",
         file_with("[" + routine_with("[]", "Week", R"("id":"r1","days":[],"dayStart":"8:00")") +
                   "]"),
         invalid(problem("Week", nullptr, R"({"code":"badTime","field":"dayStart"})"))},
        {"101 blocks",
         file_with("[" +
                   routine_with("[" +
                                [] {
                                    std::string many = "1";
                                    for (int i = 1; i < 101; ++i) many += ",1";
                                    return many;
                                }() +
                                "]") +
                   "]"),
         invalid(problem("Week", nullptr, R"({"code":"tooManyBlocks","maximum":100})"))},
        {"a block that is no object", file_with("[" + routine_with("[null]") + "]"),
         invalid(problem("Week", "#1", R"({"code":"wrongType","field":"block"})"))},
        {"unknown words",
         file_with("[" + routine_with(R"([{"name":"B","category":5,"placement":"Fixed"}])") + "]"),
         invalid(problem("Week", "B", R"({"code":"unknownCategory","category":"5"})") + "," +
                 problem("Week", "B", R"({"code":"unknownPlacement","placement":"Fixed"})"))},
        {"bad times",
         file_with(
             "[" +
             routine_with(R"([{"name":"B",)" + fixed + R"(,"start":"24:00","end":"07:30:00"}])") +
             "]"),
         invalid(problem("Week", "B", R"({"code":"badTime","field":"start"})") + "," +
                 problem("Week", "B", R"({"code":"badTime","field":"end"})"))},
        {"a fixed block without a start",
         file_with("[" + routine_with(R"([{"name":"B",)" + fixed + R"(,"minutes":30}])") + "]"),
         invalid(problem("Week", "B", R"({"code":"missingStart"})"))},
        {"no length at all",
         file_with("[" +
                   routine_with(R"([{"name":"B","category":"work","placement":"flexible"}])") +
                   "]"),
         invalid(problem("Week", "B", R"({"code":"missingLength"})"))},
        {"minutes out of range or of the wrong type",
         file_with("[" +
                   routine_with(
                       R"([{"name":"B","category":"work","placement":"flexible","minutes":0},)"
                       R"({"name":"C","category":"work","placement":"flexible","minutes":30.0}])") +
                   "]"),
         invalid(problem("Week", "B",
                         R"({"code":"outOfRange","field":"minutes","minimum":1,"maximum":1440})") +
                 "," + problem("Week", "C", R"({"code":"wrongType","field":"minutes"})"))},
        {"an end before or at the start",
         file_with("[" +
                   routine_with(R"([{"name":"B",)" + fixed +
                                R"(,"start":"10:00","end":"09:00"},)"
                                R"({"name":"C",)" +
                                fixed + R"(,"start":"11:00","end":"11:00"}])") +
                   "]"),
         invalid(problem("Week", "B", R"({"code":"endBeforeStart"})") + "," +
                 problem("Week", "C", R"({"code":"endBeforeStart"})"))},
        {"past midnight",
         file_with("[" +
                   routine_with(R"([{"name":"B",)" + fixed + R"(,"start":"23:00","minutes":61}])") +
                   "]"),
         invalid(problem("Week", "B", R"({"code":"crossesMidnight"})"))},
        {"a Pomodoro longer than a day",
         file_with(
             "[" +
             routine_with(R"([{"name":"B","category":"work","placement":"flexible",)"
                          R"("pomodoro":{"focusMinutes":1440,"breakMinutes":0,"count":2}}])") +
             "]"),
         invalid(problem("Week", "B", R"({"code":"crossesMidnight"})"))},
        {"bad Pomodoro objects",
         file_with(
             "[" +
             routine_with(
                 R"([{"name":"B","category":"work","placement":"flexible","minutes":5,"pomodoro":null},)"
                 R"({"name":"C","category":"work","placement":"flexible","minutes":5,"pomodoro":{"breakMinutes":-1}}])") +
             "]"),
         invalid(problem("Week", "B", R"({"code":"wrongType","field":"pomodoro"})") + "," +
                 problem("Week", "C", R"({"code":"wrongType","field":"breakMinutes"})") + "," +
                 problem("Week", "C", R"({"code":"missing","field":"focusMinutes"})"))},
        {"overlapping or unordered blocks",
         file_with(
             "[" +
             routine_with(R"([{"name":"B","category":"work","placement":"flexible","minutes":30},)"
                          R"({"name":"C",)" +
                          fixed + R"(,"start":"09:00","end":"10:00"}])") +
             "]"),
         invalid(problem("Week", "C", R"({"code":"overlaps"})"))},
        {"a duplicate id and a day in two routines; two spellings of one UUID are two ids",
         file_with(
             "[" + routine_with("[]", "A", R"("id":"x","days":["wed"])") + "," +
             routine_with("[]", "B", R"("id":"x","days":[])") + "," +
             routine_with("[]", "C",
                          R"("id":"7d3e9c10-5555-4abc-8def-00000000000a","days":["wed","fri"])") +
             "," +
             routine_with("[]", "D",
                          R"("id":"{7D3E9C10-5555-4ABC-8DEF-00000000000A}","days":["fri"])") +
             "]"),
         invalid(problem("B", nullptr, R"({"code":"duplicateId"})") + "," +
                 problem("C", nullptr, R"({"code":"dayInTwoRoutines","day":"wed"})") + "," +
                 problem("D", nullptr, R"({"code":"dayInTwoRoutines","day":"fri"})"))},
    };
    for (const auto& c : cases) EXPECT_EQ(rejection(c.file), c.answer) << c.what;
}

TEST(RoutineImport, ReadingTheFileCapsItsSizeAndChecksItsBytes) {
    // Covered with real files through the pick command; here the kinds
    // that need no file at all.
    auto missing = plan::read_routine_file_text("/nonexistent/routines.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ImportErrorKind::Unreadable);
}

TEST(RoutineImport, FlexibleBlocksAreLaidOutFromTheDayStart) {
    const auto content = accepted(file_with(
        "[" +
        routine_with(
            R"([{"name":"A","category":"work","placement":"flexible","minutes":30},)"
            R"({"name":"B","category":"meal","placement":"flexible","minutes":45},)"
            R"({"name":"C","category":"work","placement":"flexible","start":"10:00","minutes":15},)"
            R"({"name":"D","category":"work","placement":"flexible","start":"10:00","minutes":15}])") +
        "]"));
    ASSERT_EQ(content.prepared.size(), 1U);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> times;
    for (const auto& block : content.prepared[0].routine.blocks)
        times.emplace_back(block.start, block.end);
    // From 08:00 without a day start or a fixed block; a flexible block
    // never starts before the one before it ends.
    EXPECT_EQ(times, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {480, 510}, {510, 555}, {600, 615}, {615, 630}}));

    const auto before_fixed = accepted(file_with(
        "[" +
        routine_with(
            R"([{"name":"A","category":"work","placement":"flexible","minutes":30},)"
            R"({"name":"B","category":"work","placement":"fixed","start":"09:00","end":"10:00"}])",
            "Week", R"("id":"r1","days":[],"dayStart":"08:00")") +
        "]"));
    ASSERT_EQ(before_fixed.prepared.size(), 1U);
    EXPECT_EQ(before_fixed.prepared[0].routine.blocks[0].start, 480U);
}

TEST(RoutineImport, FormsAFileMayTakeComeInAsDescribed) {
    const auto content = accepted(file_with(
        "[" +
        routine_with(
            R"([{"name":" Focus ","category":"work","placement":"flexible","pomodoro":)"
            R"({"focusMinutes":25,"breakMinutes":5,"longBreakMinutes":15,"longBreakEvery":4,"count":8},)"
            R"("x-halyx":{"id":"0F8E2A6C3B1D4C5E9A7B1D2E3F405162","part":{"second":null},"shortened":true},"colour":"red"},)"
            R"({"name":"Rest","category":"rest","placement":"soft","start":"13:00","end":"13:30",)"
            R"("pomodoro":{"focusMinutes":25,"breakMinutes":5},"x-halyx":{"id":"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162"}},)"
            R"({"name":"Short","category":"work","placement":"flexible","minutes":10,"pomodoro":{"focusMinutes":3,"breakMinutes":1},)"
            R"("x-halyx":"not an object"}])",
            "Week",
            R"("id":"morning","days":["sun","mon"],"dayStart":"07:00","theme":{"b":1,"a":2})") +
        "]"));
    ASSERT_EQ(content.prepared.size(), 1U);
    const auto& prepared = content.prepared[0];
    const auto& blocks = prepared.routine.blocks;
    ASSERT_EQ(blocks.size(), 3U);
    // 8 × 25 + 6 × 5 + 1 × 15 minutes from 07:00.
    EXPECT_EQ(blocks[0].name, "Focus");
    EXPECT_EQ(blocks[0].start, 420U);
    EXPECT_EQ(blocks[0].end, 420U + 245U);
    EXPECT_EQ(blocks[0].id, "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162");
    EXPECT_EQ(blocks[0].pomodoro, (plan::Pomodoro{25, 5}));
    EXPECT_EQ(blocks[0].part, plan::BlockPart::Second);
    EXPECT_TRUE(blocks[0].shortened);
    EXPECT_EQ(blocks[1].kind, BlockKind::Personal);
    EXPECT_EQ(blocks[1].placement, Placement::Fixed);
    EXPECT_EQ(blocks[1].pomodoro, std::nullopt);
    EXPECT_NE(blocks[1].id, blocks[0].id)
        << "an id already taken in the routine gives way to a new one";
    EXPECT_EQ(blocks[2].start, 810U);
    EXPECT_EQ(blocks[2].pomodoro, std::nullopt);
    EXPECT_FALSE(blocks[2].shortened);
    EXPECT_EQ(prepared.notes,
              (std::vector<plan::ImportNote>{{plan::NoteCode::RestAsPersonal, "Rest"},
                                             {plan::NoteCode::SoftAsFixed, "Rest"},
                                             {plan::NoteCode::PomodoroNotUsed, "Rest"},
                                             {plan::NoteCode::PomodoroNotUsed, "Short"}}));
    EXPECT_EQ(prepared.routine.days, 0b1000001);
    EXPECT_EQ(prepared.exchange.id, "morning");
    EXPECT_EQ(prepared.exchange.routine.dump(), R"({"dayStart":"07:00","theme":{"a":2,"b":1}})");
    EXPECT_EQ(prepared.exchange.blocks.at(blocks[0].id).original["colour"], "red");
    EXPECT_FALSE(prepared.exchange.blocks.at(blocks[0].id).original.contains("x-halyx"));
    EXPECT_EQ(prepared.exchange.blocks.at(blocks[0].id).imported, blocks[0]);
    EXPECT_EQ(base::json_text(plan::imported_routine_json(content.preview[0])).substr(0, 22),
              R"({"name":"Week","days":)");
}

TEST(RoutineImport, RoutineIdsAndWhatTheyReplace) {
    plan::Exchange imported_before;
    imported_before.id = "morning";
    const std::vector<plan::RoutineWithExchange> stored{
        {plan::Routine{kStoredId, "Stored", 1, {}}, {}},
        {plan::Routine{"7d3e9c10-5555-4abc-8def-000000000002", "From a file", 2, {}},
         imported_before}};
    const auto content = accepted(
        file_with(
            "[" +
            routine_with("[]", "Same", std::string(R"("id":")") + kStoredId + R"(","days":[])") +
            "," +
            routine_with("[]", "Upper",
                         R"("id":"7D3E9C10-5555-4ABC-8DEF-0000000000FF","days":[])") +
            "," + routine_with("[]", "Again", R"("id":"morning","days":[])") + "]"),
        stored);
    ASSERT_EQ(content.prepared.size(), 3U);
    EXPECT_EQ(content.prepared[0].routine.id, kStoredId);
    EXPECT_EQ(content.prepared[0].exchange.id, std::nullopt);
    EXPECT_EQ(content.preview[0].replaces, "Stored");
    // Another spelling of the UUID is text like any other id.
    EXPECT_NE(content.prepared[1].routine.id, "7d3e9c10-5555-4abc-8def-0000000000ff");
    EXPECT_EQ(content.prepared[1].exchange.id, "7D3E9C10-5555-4ABC-8DEF-0000000000FF");
    EXPECT_EQ(content.preview[1].replaces, std::nullopt);
    EXPECT_EQ(content.prepared[2].routine.id, "7d3e9c10-5555-4abc-8def-000000000002");
    EXPECT_EQ(content.preview[2].replaces, "From a file");
}

// The id an earlier import kept and the routine's own UUID name one stored
// routine: taking both would save the second over the first.
TEST(RoutineImport, TwoIdsOfOneStoredRoutineAreADuplicate) {
    plan::Exchange imported_before;
    imported_before.id = "r1";
    const std::vector<plan::RoutineWithExchange> stored{
        {plan::Routine{kStoredId, "Stored", 1, {}}, imported_before}};
    const auto file = file_with(
        "[" + routine_with("[]", "A", R"("id":"r1","days":["mon"])") + "," +
        routine_with("[]", "B", std::string(R"("id":")") + kStoredId + R"(","days":["tue"])") +
        "]");
    EXPECT_EQ(rejection(file, stored), invalid(problem("B", nullptr, R"({"code":"duplicateId"})")));
    // Either one alone replaces the stored routine.
    EXPECT_EQ(rejection(file_with("[" + routine_with("[]", "A") + "]"), stored), "accepted");
}

TEST(RoutineImport, TheAgentsOwnFileEndingAtMidnightComesBack) {
    const plan::Routine routine{kStoredId,
                                "Late",
                                1,
                                {plan::Block{.id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162",
                                             .name = "Night",
                                             .start = 1380,
                                             .end = 1440,
                                             .placement = Placement::Fixed}}};
    const auto content = accepted(plan::write_routine_file({{routine, {}}}));
    ASSERT_EQ(content.prepared.size(), 1U);
    EXPECT_EQ(content.prepared[0].routine.blocks, routine.blocks);
}

TEST(RoutineImport, TheAgentsOwnFileComesBackWhenStoredRoutinesShareADay) {
    // In name order, as the store lists them: "Early" fills Fridays.
    const plan::Routine early{"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405170", "Early", 0b0010000, {}};
    const plan::Routine week{kStoredId, "Week", 0b0011111, {}};
    const plan::Routine weekend{"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405171", "Weekend", 0b11110000, {}};
    const auto content =
        accepted(plan::write_routine_file({{early, {}}, {week, {}}, {weekend, {}}}));
    ASSERT_EQ(content.prepared.size(), 3U);
    EXPECT_EQ(content.prepared[0].routine.days, 0b0010000);
    EXPECT_EQ(content.prepared[1].routine.days, 0b0001111);
    EXPECT_EQ(content.prepared[2].routine.days, 0b1100000);
}

}  // namespace
