// The dispatcher's index: commands of any name length, and unknown names of
// any length answered by the shell's "not found" text rather than a crash.
#include "app/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/app_fixture.h"

namespace {

using shell::Json;

void answer_short(app::App&, shell::CommandCall& call) { call.responder.ok("short"); }
void answer_long(app::App&, shell::CommandCall& call) { call.responder.ok("long"); }
void answer_shadowed(app::App&, shell::CommandCall& call) { call.responder.ok("shadowed"); }

const std::string kLongName(64, 'l');

TEST(CommandIndex, FindsCommandsOfAnyLengthAndNothingElse) {
    const std::array first{
        app::CommandEntry{"ab", app::Way::Inline, answer_short},
        app::CommandEntry{kLongName, app::Way::Inline, answer_long},
    };
    const std::array second{app::CommandEntry{"ab", app::Way::Inline, answer_shadowed}};
    const std::array<app::CommandTable, 2> tables{first, second};
    const app::CommandIndex index(tables);

    ASSERT_NE(index.find("ab"), nullptr);
    EXPECT_EQ(index.find("ab")->run, &answer_short);
    ASSERT_NE(index.find(kLongName), nullptr);
    EXPECT_EQ(index.find(kLongName)->run, &answer_long);
    for (const std::string& name : {std::string(), std::string("a"), std::string("abc"),
                                    std::string("AB"), kLongName + "l"}) {
        EXPECT_EQ(index.find(name), nullptr) << name;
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
