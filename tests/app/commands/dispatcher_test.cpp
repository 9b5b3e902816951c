// The dispatcher: its index (commands of any name length, a name listed
// twice refused, the program's own tables whole, unknown names of any length
// answered by the shell's "not found" text rather than a crash), and the one
// answer path: a body's value or failure answered once, the state a command
// declares it needs looked up before its body, a later answer given when the
// body hands it on.
#include "app/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands/args.h"
#include "base/try.h"
#include "engine/errors.h"
#include "support/app_fixture.h"

namespace {

using app::CommandEntry;
using app::CommandResult;
using app::Needs;
using app::Way;
using shell::CommandCall;
using shell::Json;

CommandResult answer_short(app::App&, const CommandCall&) { return "short"; }
CommandResult answer_long(app::App&, const CommandCall&) { return "long"; }
CommandResult answer_again(app::App&, const CommandCall&) { return "again"; }

const std::string kLongName(64, 'l');

TEST(CommandIndex, FindsCommandsOfAnyLengthAndNothingElse) {
    const std::array first{
        CommandEntry{"ab", Way::Inline, Needs::Nothing, answer_short},
        CommandEntry{kLongName, Way::Inline, Needs::Nothing, answer_long},
    };
    const std::array second{CommandEntry{"cd", Way::Inline, Needs::Nothing, answer_again}};
    const std::array<app::CommandTable, 2> tables{first, second};
    const app::CommandIndex index(tables);

    EXPECT_EQ(index.find("ab"), &first[0]);
    EXPECT_EQ(index.find(kLongName), &first[1]);
    EXPECT_EQ(index.find("cd"), &second[0]);
    for (const std::string& name : {std::string(), std::string("a"), std::string("abc"),
                                    std::string("AB"), kLongName + "l"}) {
        EXPECT_EQ(index.find(name), nullptr) << name;
    }
}

// Whichever entry came first, one of the two bodies would never run.
TEST(CommandIndex, RefusesANameListedTwice) {
    const std::array one{CommandEntry{"ab", Way::Inline, Needs::Nothing, answer_short}};
    const std::array other{CommandEntry{"ab", Way::Task, Needs::Nothing, answer_again}};
    const std::array within{
        CommandEntry{kLongName, Way::Inline, Needs::Nothing, answer_long},
        CommandEntry{"cd", Way::Inline, Needs::Nothing, answer_short},
        CommandEntry{kLongName, Way::Inline, Needs::Nothing, answer_again},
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

// A body that takes no state under an entry that says it needs one would
// run without the state ever being looked up, and the other way round.
TEST(CommandEntry, RefusesABodyThatDoesNotFitWhatItNeeds) {
    const auto with_state = [](app::App&, app::AppState&, const CommandCall&) -> CommandResult {
        return nullptr;
    };
    EXPECT_THROW(CommandEntry("ab", Way::Inline, Needs::State, answer_short),
                 std::invalid_argument);
    EXPECT_THROW(CommandEntry("ab", Way::Inline, Needs::Nothing, +with_state),
                 std::invalid_argument);
    EXPECT_NO_THROW(CommandEntry("ab", Way::Inline, Needs::State, +with_state));
}

// The tables the program serves: no name twice, and every command found
// under its name, both in an index of them and by the dispatcher itself.
TEST(CommandTables, EveryCommandIsFoundUnderItsName) {
    const std::span<const app::CommandTable> tables = app::command_tables();
    ASSERT_FALSE(tables.empty());
    const app::CommandIndex index(tables);
    for (const app::CommandTable table : tables) {
        EXPECT_FALSE(table.empty());
        for (const CommandEntry& command : table) {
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

// What the bodies below saw, for the tests to read back.
struct Seen {
    int runs = 0;
    const app::AppState* state = nullptr;
    std::optional<app::LaterAnswer> later;
};
Seen seen;

CommandResult object_value(app::App&, const CommandCall&) { return Json{{"a", 1}}; }
CommandResult null_value(app::App&, const CommandCall&) { return nullptr; }
CommandResult argument_error(app::App&, const CommandCall& call) {
    const bool on = TRY(app::read_bool_argument(call, "on"));
    return on;
}
CommandResult own_text(app::App&, const CommandCall&) {
    return app::refuse("Nothing to see here.");
}
CommandResult engine_error(app::App&, const CommandCall&) {
    TRY(std::expected<void, engine::PlanError>(std::unexpect, engine::PlanError::InvalidDay));
    return nullptr;
}
CommandResult with_state(app::App&, app::AppState& state, const CommandCall&) {
    ++seen.runs;
    seen.state = &state;
    return "ran";
}
std::expected<void, app::CommandFailure> hand_on(app::App&, app::AppState&, const CommandCall&,
                                                 app::LaterAnswer answer) {
    ++seen.runs;
    seen.later = std::move(answer);
    return {};
}
std::expected<void, app::CommandFailure> stop_first(app::App&, app::AppState&, const CommandCall&,
                                                    app::LaterAnswer answer) {
    ++seen.runs;
    seen.later = std::move(answer);
    return app::refuse("Stopped before the dialog.");
}

class RunCommand : public support::AppFixture {
  protected:
    struct Answer {
        int count = 0;
        bool ok = false;
        Json value;
    };

    void SetUp() override {
        support::AppFixture::SetUp();
        seen = {};
    }
    void TearDown() override {
        seen = {};
        support::AppFixture::TearDown();
    }

    // Runs the entry on this thread; the answer stays readable afterwards.
    std::shared_ptr<Answer> run(const CommandEntry& entry, Json args = Json::object()) {
        auto answer = std::make_shared<Answer>();
        CommandCall call{.name = std::string(entry.name),
                         .args = std::move(args),
                         .raw_body = std::nullopt,
                         .window_label = "main",
                         .responder = shell::Responder([answer](bool ok, Json value) {
                             ++answer->count;
                             answer->ok = ok;
                             answer->value = std::move(value);
                         })};
        app::run_command(app, entry, call);
        return answer;
    }
};

TEST_F(RunCommand, AnswersTheBodysValueOrItsFailure) {
    struct Case {
        const char* what;
        app::CommandBody body;
        bool ok;
        Json value;
    };
    const std::array cases{
        Case{"a value", object_value, true, Json{{"a", 1}}},
        Case{"null", null_value, true, nullptr},
        Case{"an argument error", argument_error, false,
             "invalid args `on` for command `probe`: command probe missing required key on"},
        Case{"a text of its own", own_text, false, "Nothing to see here."},
        Case{"an engine error", engine_error, false, engine::PlanError::InvalidDay.user_text()},
    };
    for (const Case& c : cases) {
        const auto answer = run(CommandEntry{"probe", Way::Inline, Needs::Nothing, c.body});
        EXPECT_EQ(answer->count, 1) << c.what;
        EXPECT_EQ(answer->ok, c.ok) << c.what;
        EXPECT_EQ(answer->value, c.value) << c.what;
    }
}

TEST_F(RunCommand, ACommandThatNeedsTheStateRunsOnlyOnceSetupManagedIt) {
    const CommandEntry entry{"probe", Way::Inline, Needs::State, with_state};
    const auto before = run(entry);
    EXPECT_EQ(before->count, 1);
    EXPECT_FALSE(before->ok);
    EXPECT_EQ(before->value,
              "state not managed for field `state` on command `probe`. You must call "
              "`.manage()` before using this command");
    EXPECT_EQ(seen.runs, 0);

    start();
    const auto after = run(entry);
    EXPECT_EQ(after->count, 1);
    EXPECT_TRUE(after->ok);
    EXPECT_EQ(after->value, "ran");
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.state, app.state());
}

TEST_F(RunCommand, ALaterAnswerIsGivenOnceWhenTheWorkEnds) {
    start();

    const auto later = run(CommandEntry{"probe", Way::Inline, Needs::State, hand_on});
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(later->count, 0);
    ASSERT_TRUE(seen.later);
    seen.later->give(Json{{"status", "done"}});
    EXPECT_EQ(later->count, 1);
    EXPECT_TRUE(later->ok);
    EXPECT_EQ(later->value, Json({{"status", "done"}}));
    seen.later->give(app::refuse("too late"));
    EXPECT_EQ(later->count, 1);
    EXPECT_EQ(later->value, Json({{"status", "done"}}));

    // A failure returned before the answer was handed on is answered at
    // once, and the answer kept since then gives nothing more.
    const auto stopped = run(CommandEntry{"probe", Way::Inline, Needs::State, stop_first});
    EXPECT_EQ(stopped->count, 1);
    EXPECT_FALSE(stopped->ok);
    EXPECT_EQ(stopped->value, "Stopped before the dialog.");
    ASSERT_TRUE(seen.later);
    seen.later->give(nullptr);
    EXPECT_EQ(stopped->count, 1);
    EXPECT_FALSE(stopped->ok);
}

}  // namespace
