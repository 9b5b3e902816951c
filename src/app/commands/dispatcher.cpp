#include "app/commands/dispatcher.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "base/joined_text.h"
#include "domain/product.h"

namespace app {

namespace {

const CommandIndex& registered_commands() {
    static const CommandIndex index(command_tables());
    return index;
}

// The pool a command of that way runs on; none for those that run on the
// calling thread.
base::TaskPool* pool_of(App& app, Way way) {
    switch (way) {
        case Way::Inline:
            return nullptr;
        case Way::Task:
            return &app.runtime;
        case Way::Network:
            return &app.network;
        case Way::Desk:
            return &app.desk;
    }
    return nullptr;
}

// Looks up what the command needs and calls its body in the form that
// takes it; none when the body handed its answer on to be given later.
std::optional<CommandResult> run_body(App& app, const CommandEntry& command,
                                      shell::CommandCall& call) {
    switch (command.needs) {
        case Needs::Nothing:
            if (const auto* body = std::get_if<SecretTakingBody>(&command.body)) {
                return (*body)(app, call);
            }
            return std::get<CommandBody>(command.body)(app, call);
        case Needs::State:
            break;
    }
    auto state = managed_state(app, call);
    if (!state) return std::unexpected(std::move(state.error()));
    if (const auto* body = std::get_if<StateBody>(&command.body)) return (*body)(app, *state, call);
    auto started =
        std::get<LaterBody>(command.body)(app, *state, call, LaterAnswer(call.responder));
    if (!started) return std::unexpected(std::move(started.error()));
    return std::nullopt;
}

}  // namespace

void run_command(App& app, const CommandEntry& command, shell::CommandCall& call) {
    if (auto result = run_body(app, command, call)) answer(call.responder, std::move(*result));
}

CommandIndex::CommandIndex(std::span<const CommandTable> tables) {
    for (const CommandTable table : tables) {
        for (const CommandEntry& command : table) {
            if (!by_name_.try_emplace(command.name, &command).second) {
                throw std::invalid_argument("the command " + std::string(command.name) +
                                            " is listed twice");
            }
        }
    }
}

const CommandEntry* CommandIndex::find(std::string_view name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
}

const CommandEntry* find_command(std::string_view name) { return registered_commands().find(name); }

bool dispatch_command(App& app, const CommandIndex& index, shell::CommandCall call) {
    const CommandEntry* command = index.find(call.name);
    if (command == nullptr) return false;
    if (base::TaskPool* pool = pool_of(app, command->way)) {
        auto moved = std::make_shared<shell::CommandCall>(std::move(call));
        if (!pool->spawn([&app, command, moved] { run_command(app, *command, *moved); })) {
            answer(moved->responder,
                   refuse(base::joined<domain::kProductName, " is shutting down.">));
        }
        return true;
    }
    run_command(app, *command, call);
    return true;
}

bool dispatch_command(App& app, shell::CommandCall call) {
    return dispatch_command(app, registered_commands(), std::move(call));
}

}  // namespace app
