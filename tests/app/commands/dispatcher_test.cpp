// The dispatcher's index: commands of any name length, a name listed twice
// refused, the program's own tables whole, and unknown names of any length
// answered by the shell's "not found" text rather than a crash.
#include "app/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app_fixture.h"

namespace {

using shell::Json;

void answer_short(app::App&, shell::CommandCall& call) { call.responder.ok("short"); }
void answer_long(app::App&, shell::CommandCall& call) { call.responder.ok("long"); }
void answer_again(app::App&, shell::CommandCall& call) { call.responder.ok("again"); }

const std::string kLongName(64, 'l');

TEST(CommandIndex, FindsCommandsOfAnyLengthAndNothingElse) {
    const std::array first{
        app::CommandEntry{"ab", app::Way::Inline, answer_short},
        app::CommandEntry{kLongName, app::Way::Inline, answer_long},
    };
    const std::array second{app::CommandEntry{"cd", app::Way::Inline, answer_again}};
    const std::array<app::CommandTable, 2> tables{first, second};
    const app::CommandIndex index(tables);

    ASSERT_NE(index.find("ab"), nullptr);
    EXPECT_EQ(index.find("ab")->run, &answer_short);
    ASSERT_NE(index.find(kLongName), nullptr);
    EXPECT_EQ(index.find(kLongName)->run, &answer_long);
    ASSERT_NE(index.find("cd"), nullptr);
    EXPECT_EQ(index.find("cd")->run, &answer_again);
    for (const std::string& name : {std::string(), std::string("a"), std::string("abc"),
                                    std::string("AB"), kLongName + "l"}) {
        EXPECT_EQ(index.find(name), nullptr) << name;
    }
}

// Whichever entry came first, one of the two bodies would never run.
TEST(CommandIndex, RefusesANameListedTwice) {
    const std::array one{app::CommandEntry{"ab", app::Way::Inline, answer_short}};
    const std::array other{app::CommandEntry{"ab", app::Way::Task, answer_again}};
    const std::array within{
        app::CommandEntry{kLongName, app::Way::Inline, answer_long},
        app::CommandEntry{"cd", app::Way::Inline, answer_short},
        app::CommandEntry{kLongName, app::Way::Inline, answer_again},
    };
    struct Case {
        const char* what;
        std::vector<app::CommandTable> tables;
        std::string name;
    };
    const std::array cases{
        Case{"in two tables", {one, other}, "ab"},
        Case{"in one table", {within}, kLongName},
    };
    for (const Case& c : cases) {
        try {
            const app::CommandIndex index(c.tables);
            ADD_FAILURE() << c.what << ": the index took " << c.name << " twice";
        } catch (const std::invalid_argument& refused) {
            EXPECT_EQ(refused.what(), "the command " + c.name + " is listed twice") << c.what;
        }
    }
}

// The tables the program serves: no name twice, and every command found
// under its name, both in an index of them and by the dispatcher itself.
TEST(CommandTables, EveryCommandIsFoundUnderItsName) {
    const std::span<const app::CommandTable> tables = app::command_tables();
    ASSERT_FALSE(tables.empty());
    const app::CommandIndex index(tables);
    for (const app::CommandTable table : tables) {
        EXPECT_FALSE(table.empty());
        for (const app::CommandEntry& command : table) {
            EXPECT_FALSE(command.name.empty());
            EXPECT_EQ(index.find(command.name), &command) << command.name;
            EXPECT_EQ(app::find_command(command.name), &command) << command.name;
        }
    }
}

class Dispatcher : public support::AppFixture {};

TEST_F(Dispatcher, ShortAndLongUnknownNamesAnswerNotFound) {
    start();
    for (const std::string& name :
         {std::string("x"), std::string("ping"),
          std::string("a_name_that_is_far_too_long_to_be_a_command"), std::string(200, 'z')}) {
        auto answer = shell_.call_command(name, Json::object());
        EXPECT_FALSE(answer->handled) << name;
        EXPECT_FALSE(answer->ok) << name;
        EXPECT_EQ(answer->value, "Command " + name + " not found");
    }
    // The agent still answers afterwards.
    EXPECT_EQ(ok_value("has_window_material"), false);
}

}  // namespace
