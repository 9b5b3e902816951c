#pragma once
// What every command body shares: its table entry, its result, and the one
// place that turns a result into the call's answer. Each feature keeps its
// table beside its bodies; commands/registry.cpp lists the tables.
//
// The rule: a body never answers the call. It returns the answer's value or
// the error that stopped it, propagating errors with TRY, and the dispatcher
// answers (answer() below): success with the value, failure with the error's
// user_text(). A body therefore sees its call as const, so that it cannot
// answer by itself; only the one that takes a secret out of its arguments
// sees it changeable, and answers through its result all the same. What
// many commands need before their body runs is declared in the entry
// (Needs), not checked again in each body.
//
// A command whose answer comes only after its body has returned (one that
// waits for a file dialog) says so by its body's form: it is handed a
// LaterAnswer, which gives a result through the same answer(), once, from
// whichever thread finishes the work. What stops it before it hands that on,
// it returns like any other body.
#include <expected>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/state.h"
#include "shell/shell.h"

namespace app {

// Inline runs on the calling thread, Task on the runtime, Network
// on App::network and Desk on App::desk. A command whose body waits for the
// organization's server, or for a synchronisation round, is a Network one,
// and the owner desk's are Desk ones: none of them may hold a runtime worker,
// since the screenshot review's keep, discard and deadline and the tick's
// capture run there and must not queue behind a stalled server.
enum class Way { Inline, Task, Network, Desk };

// An error the member can be shown: one with a user_text() of its own.
template <class Error>
concept UserTextError = requires(const Error& error) { std::string(error.user_text()); };

// What a command answers when it fails: the user text of whichever error
// stopped it. Nothing classifies a failure once it is one of these; it is
// only answered.
class CommandFailure {
  public:
    // From any error the member can be shown, so that TRY in a body
    // propagates argument, engine and feature errors alike.
    template <UserTextError Error>
    CommandFailure(const Error& error) : text_(error.user_text()) {}  // NOLINT

    // A text of the command's own ("This is only available on macOS.").
    explicit CommandFailure(std::string text) : text_(std::move(text)) {}

    [[nodiscard]] const std::string& user_text() const { return text_; }

  private:
    std::string text_;
};

// The outcome of a body that answers when it returns: the JSON value of the
// success answer (null for most), or the failure.
using CommandResult = std::expected<shell::Json, CommandFailure>;

// A failure of the command's own text, or of an error it found without TRY.
[[nodiscard]] inline std::unexpected<CommandFailure> refuse(std::string text) {
    return std::unexpected(CommandFailure(std::move(text)));
}
template <UserTextError Error>
[[nodiscard]] std::unexpected<CommandFailure> refuse(const Error& error) {
    return std::unexpected(CommandFailure(error));
}

// Gives the call its answer: ok with the value, or fail with the failure's
// text. The only place a command's result becomes its answer.
void answer(shell::Responder& responder, CommandResult result);

// The answer of a command whose body returned before its work was done: the
// body hands a copy to whatever finishes that work. The first give() answers
// the call; later ones are ignored.
class LaterAnswer {
  public:
    explicit LaterAnswer(shell::Responder responder) : responder_(std::move(responder)) {}

    void give(CommandResult result) { answer(responder_, std::move(result)); }

  private:
    shell::Responder responder_;
};

// The state has not been put under management: setup has not run yet.
struct StateNotManaged {
    std::string command;

    // "state not managed for field `state` on command `name`. You must call
    // `.manage()` before using this command"
    [[nodiscard]] std::string user_text() const;
};

// The state under management, for the call's command; StateNotManaged while
// setup has not run. Needs::State makes the dispatcher look it up before
// the body; a body that must read its arguments first looks it up itself.
[[nodiscard]] std::expected<std::reference_wrapper<AppState>, StateNotManaged> managed_state(
    App& app, const shell::CommandCall& call);

// What the dispatcher makes sure of before a command's body runs.
enum class Needs {
    // Nothing: the body gets the call alone.
    Nothing,
    // The state under management: until setup has put it there the
    // dispatcher answers StateNotManaged's text and the body does not run.
    State,
};

// The forms of a body. The entry's Needs decides which it takes.
//
// Needs::Nothing: the call alone.
using CommandBody = CommandResult (*)(App& app, const shell::CommandCall& call);
// Needs::Nothing, for a body that takes a secret out of its arguments (the
// desk's password), so that no copy of it outlives the moment it is moved
// into a buffer of its own. It answers through its result all the same.
using SecretTakingBody = CommandResult (*)(App& app, shell::CommandCall& call);
// Needs::State: the state under management as well.
using StateBody = CommandResult (*)(App& app, AppState& state, const shell::CommandCall& call);
// Needs::State, answering later: a failure it returns is answered at once;
// once it returns success, the answer is the LaterAnswer's to give.
using LaterBody = std::expected<void, CommandFailure> (*)(App& app, AppState& state,
                                                          const shell::CommandCall& call,
                                                          LaterAnswer answer);

// One command of a feature's table: its name, the way it runs, what it needs
// and its body. A body whose form does not fit the need is refused; in a
// constexpr table that does not compile.
struct CommandEntry {
    using Body = std::variant<CommandBody, SecretTakingBody, StateBody, LaterBody>;

    template <class Form>
        requires std::is_constructible_v<Body, Form>
    constexpr CommandEntry(std::string_view command_name, Way command_way, Needs command_needs,
                           Form command_body)
        : name(command_name), way(command_way), needs(command_needs), body(command_body) {
        if (needs != needs_of(body)) throw std::invalid_argument("the body does not fit its needs");
    }

    std::string_view name;
    Way way;
    Needs needs;
    Body body;

  private:
    // What a body of that form is given, and so what must be looked up
    // before it runs.
    static constexpr Needs needs_of(const Body& form) {
        return std::holds_alternative<StateBody>(form) || std::holds_alternative<LaterBody>(form)
                   ? Needs::State
                   : Needs::Nothing;
    }
};

}  // namespace app
