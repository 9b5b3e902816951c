// Plan blocks in their stored and argument forms.
#include "plan/blocks.h"

#include <gtest/gtest.h>

#include "base/json_text.h"
#include "base/strict_json.h"

namespace {

using nlohmann::json;
using plan::Block;
using plan::BlockKind;
using plan::BlockPart;
using plan::Placement;

constexpr const char* kId = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162";

std::string object_block(const std::string& members) {
    return std::string(R"({"id":")") + kId + R"(","name":"Deep work","kind":"work",)" + members +
           "}";
}

std::string list_of(const std::string& block) { return "[" + block + "]"; }

json value_of(const std::string& text) { return json::parse(text); }

TEST(BlockWriting, EveryMemberIsWrittenInOrderEvenWhenEmpty) {
    const Block block{.id = kId, .name = "Deep work", .start = 540, .end = 600};
    EXPECT_EQ(plan::blocks_to_json({block}),
              std::string(R"([{"id":")") + kId +
                  R"(","name":"Deep work","kind":"work","start":540,"end":600,)"
                  R"("placement":"flexible","pomodoro":null,"part":null,"shortened":false}])");
    EXPECT_EQ(plan::blocks_to_json({}), "[]");
}

TEST(BlockWriting, SetFieldsAndEscapedNames) {
    const Block block{.id = kId,
                      .name = "Lunch \"with\" \\ team\n\xc3\xa9",
                      .kind = BlockKind::Meal,
                      .start = 720,
                      .end = 780,
                      .placement = Placement::Fixed,
                      .pomodoro = plan::Pomodoro{25, 5},
                      .part = BlockPart::Second,
                      .shortened = true};
    EXPECT_EQ(plan::blocks_to_json({block}),
              std::string(R"([{"id":")") + kId +
                  R"(","name":"Lunch \"with\" \\ team\n)"
                  "\xc3\xa9"
                  R"(","kind":"meal",)"
                  R"("start":720,"end":780,"placement":"fixed",)"
                  R"("pomodoro":{"work_minutes":25,"break_minutes":5},"part":"second",)"
                  R"("shortened":true}])");
}

TEST(BlockWriting, FieldWritersJoinAnObjectWithCommas) {
    base::OrderedJson object = base::OrderedJson::object();
    plan::json_field_blocks(object, {});
    plan::json_field_part(object, BlockPart::First);
    plan::json_field_pomodoro(object, std::nullopt);
    plan::json_field_placement(object, Placement::Fixed);
    EXPECT_EQ(base::json_text(object),
              R"({"blocks":[],"part":"first","pomodoro":null,"placement":"fixed"})");
}

TEST(BlockReading, StoredTextRoundTrips) {
    const plan::Blocks blocks{
        {.id = kId, .name = "A", .start = 600, .end = 540},
        {.id = "1f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162",
         .name = "",
         .kind = BlockKind::Personal,
         .start = 0,
         .end = 2000,
         .placement = Placement::Fixed,
         .pomodoro = plan::Pomodoro{50, 10},
         .part = BlockPart::First,
         .shortened = true},
    };
    const auto text = plan::blocks_to_json(blocks);
    auto back = plan::blocks_from_json(" \n" + text + "\t\r ");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, blocks);
    EXPECT_EQ(plan::blocks_to_json(*back), text);
    EXPECT_EQ(plan::blocks_from_json("[]"), plan::Blocks{});
}

TEST(BlockReading, ObjectAndArrayFormsAndTheirLeniencies) {
    struct Case {
        const char* name;
        std::string text;
        Block expected;
    };
    const Block plain{.id = kId, .name = "Deep work", .start = 540, .end = 600};
    Block with_all = plain;
    with_all.kind = BlockKind::Meal;
    with_all.pomodoro = plan::Pomodoro{25, 5};
    with_all.part = BlockPart::Second;
    const Case cases[] = {
        {"without pomodoro and part",
         object_block(R"("start":540,"end":600,"placement":"flexible","shortened":false)"), plain},
        {"members in another order and an extra member",
         std::string(R"({"shortened":false,"extra":{"x":[1,2]},"end":600,"start":540,)"
                     R"("placement":"flexible","kind":"work","name":"Deep work","id":")") +
             kId + "\"}",
         plain},
        {"names as objects with a null value",
         std::string(R"({"id":")") + kId +
             R"(","name":"Deep work","kind":{"meal":null},"start":540,"end":600,)"
             R"("placement":{"flexible":null},"pomodoro":[25,5],"part":{"second":null},)"
             R"("shortened":false})",
         with_all},
        {"array form",
         std::string(R"(["{)") + kId +
             R"(}","Deep work","meal",540,600,"flexible",{"break_minutes":5,"work_minutes":25,"x":1},"second",false])",
         with_all},
        {"upper-case identifier",
         R"({"id":"0F8E2A6C-3B1D-4C5E-9A7B-1D2E3F405162","name":"Deep work","kind":"work",)"
         R"("start":540,"end":600,"placement":"flexible","shortened":false})",
         plain},
    };
    for (const auto& c : cases) {
        auto blocks = plan::blocks_from_json(list_of(c.text));
        ASSERT_TRUE(blocks) << c.name;
        ASSERT_EQ(blocks->size(), 1u) << c.name;
        EXPECT_EQ((*blocks)[0], c.expected) << c.name;
    }
}

TEST(BlockReading, IdentifiersInEveryUsualFormComeBackCanonical) {
    const char* forms[] = {
        "0F8E2A6C-3B1D-4C5E-9A7B-1D2E3F405162",
        "{0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162}",
        "0f8e2a6c3b1d4c5e9a7b1d2e3f405162",
        "urn:uuid:0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162",
        "URN:UUID:0F8E2A6C-3B1D-4C5E-9A7B-1D2E3F405162",
    };
    for (const char* form : forms) {
        EXPECT_EQ(plan::block_id_from_text(form), kId) << form;
    }
    for (const char* bad : {"", "0f8e2a6c", "0f8e2a6c3b1d4c5e9a7b1d2e3f40516g",
                            "(0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162)"}) {
        EXPECT_FALSE(plan::block_id_from_text(bad)) << bad;
    }
}

TEST(BlockReading, DamagedStoredTextIsRefused) {
    const std::string ok_members =
        R"("start":540,"end":600,"placement":"flexible","shortened":false)";
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "[{"},
        {"not an array", object_block(ok_members)},
        {"trailing text", list_of(object_block(ok_members)) + " x"},
        {"repeated key", list_of(object_block(ok_members + R"(,"start":541)"))},
        {"without shortened",
         list_of(object_block(R"("start":540,"end":600,"placement":"flexible")"))},
        {"start with a fraction",
         list_of(
             object_block(R"("start":540.0,"end":600,"placement":"flexible","shortened":false)"))},
        {"negative start",
         list_of(object_block(R"("start":-1,"end":600,"placement":"flexible","shortened":false)"))},
        {"start above 32 bits",
         list_of(object_block(
             R"("start":4294967296,"end":600,"placement":"flexible","shortened":false)"))},
        {"unknown placement",
         list_of(object_block(R"("start":540,"end":600,"placement":"Fixed","shortened":false)"))},
        {"array of eight",
         list_of(std::string(R"([")") + kId + R"(","A","work",1,2,"fixed",null,null])")},
        {"array of ten",
         list_of(std::string(R"([")") + kId + R"(","A","work",1,2,"fixed",null,null,false,1])")},
        {"pomodoro missing a member",
         list_of(object_block(ok_members + R"(,"pomodoro":{"work_minutes":25})"))},
        {"pomodoro array of three", list_of(object_block(ok_members + R"(,"pomodoro":[1,2,3])"))},
        {"identifier not a UUID",
         R"([{"id":"block-1","name":"A","kind":"work","start":1,"end":2,"placement":"fixed","shortened":false}])"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_FALSE(plan::blocks_from_json(text)) << name;
    }
}

TEST(BlockArguments, FailuresNameWhatWasExpected) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"blocks":1})", "invalid type: map, expected a sequence"},
        {R"([5])", "invalid type: integer `5`, expected struct Block"},
        {std::string(R"([[")") + kId + R"(","A","work",1,2,"fixed",null,null]])",
         "invalid length 8, expected struct Block with 9 elements"},
        {list_of(object_block(R"("start":540,"end":600,"placement":"flexible")")),
         "missing field `shortened`"},
        {list_of(
             object_block(R"("start":540.0,"end":600,"placement":"flexible","shortened":false)")),
         "invalid type: floating point `540.0`, expected u32"},
        {list_of(object_block(
             R"("start":4294967296,"end":600,"placement":"flexible","shortened":false)")),
         "invalid value: integer `4294967296`, expected u32"},
        {list_of(object_block(R"("start":1,"end":600,"placement":"sometimes","shortened":false)")),
         "unknown variant `sometimes`, expected one of `flexible`, `fixed`"},
        {list_of(object_block(
             R"("start":1,"end":2,"placement":"fixed","shortened":false,"pomodoro":"x")")),
         "invalid type: string \"x\", expected struct Pomodoro"},
        {list_of(object_block(
             R"("start":1,"end":2,"placement":"fixed","shortened":false,"pomodoro":[1])")),
         "invalid length 1, expected struct Pomodoro with 2 elements"},
    };
    for (const auto& [text, message] : cases) {
        auto blocks = plan::blocks_from_value(value_of(text));
        ASSERT_FALSE(blocks) << text;
        EXPECT_EQ(blocks.error().user_text(), message) << text;
    }
}

TEST(BlockArguments, KindsAloneAsStringsOrUnitObjects) {
    EXPECT_EQ(plan::block_kind_from_value(json("meal")), BlockKind::Meal);
    EXPECT_EQ(plan::block_kind_from_value(value_of(R"({"personal":null})")), BlockKind::Personal);
    EXPECT_EQ(plan::block_kind_from_value(json("work")), BlockKind::Work);

    const std::pair<json, std::string> refused[] = {
        {json("rest"), "unknown variant `rest`, expected one of `work`, `meal`, `personal`"},
        {json("pomodoro"),
         "unknown variant `pomodoro`, expected one of `work`, `meal`, `personal`"},
        {value_of(R"({"meal":1})"), "invalid type: integer `1`, expected unit variant"},
    };
    for (const auto& [value, message] : refused) {
        auto kind = plan::block_kind_from_value(value);
        ASSERT_FALSE(kind) << value;
        EXPECT_EQ(kind.error().user_text(), message);
    }
    EXPECT_FALSE(plan::block_kind_from_value(value_of(R"({"meal":null,"work":null})")));
    EXPECT_FALSE(plan::block_kind_from_value(json(2)));
}

TEST(BlockSorting, StableByStartOnly) {
    plan::Blocks blocks{{.id = "a", .start = 600, .end = 700},
                        {.id = "b", .start = 540, .end = 900},
                        {.id = "c", .start = 600, .end = 610}};
    plan::sort_blocks_by_start(blocks);
    EXPECT_EQ(blocks[0].id, "b");
    EXPECT_EQ(blocks[1].id, "a");
    EXPECT_EQ(blocks[2].id, "c");
}

}  // namespace
