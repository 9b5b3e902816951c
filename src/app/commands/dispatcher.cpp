#include "app/commands/dispatcher.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace app {

namespace {

// No command name is shorter or longer; the length is checked first, so an
// unknown name costs at most the few comparisons of its length.
constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 30;

using ByLength = std::map<std::size_t, std::vector<const CommandSpec*>>;

ByLength build_index() {
    ByLength index;
    for (const auto table : {timer_commands(), general_commands(), status_commands(),
                              window_commands(), login_commands(), local_state_commands(),
                              break_commands(), sync_commands()}) {
        for (const CommandSpec& command : table) {
            if (command.name.size() < kShortestName || command.name.size() > kLongestName) {
                throw std::logic_error("command name outside the allowed lengths");
            }
            index[command.name.size()].push_back(&command);
        }
    }
    return index;
}

const ByLength& index() {
    static const ByLength built = build_index();
    return built;
}

}  // namespace

const CommandSpec* find_command(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    const auto same_length = index().find(name.size());
    if (same_length == index().end()) return nullptr;
    for (const CommandSpec* command : same_length->second) {
        if (command->name == name) return command;
    }
    return nullptr;
}

bool dispatch_command(App& app, shell::CommandCall call) {
    const CommandSpec* command = find_command(call.name);
    if (command == nullptr) return false;
    if (command->way == Way::Task) {
        auto moved = std::make_shared<shell::CommandCall>(std::move(call));
        if (!app.runtime.spawn([&app, command, moved] { command->run(app, *moved); })) {
            moved->responder.fail("Vostrel Halyx is shutting down.");
        }
        return true;
    }
    command->run(app, call);
    return true;
}

}  // namespace app
