#include "app/commands/command_support.h"

#include <fmt/format.h>

namespace app {

void answer(shell::Responder& responder, CommandResult result) {
    if (result) {
        responder.ok(std::move(*result));
    } else {
        responder.fail(result.error().user_text());
    }
}

std::string StateNotManaged::user_text() const {
    return fmt::format(
        "state not managed for field `state` on command `{}`. You must call `.manage()` before "
        "using this command",
        command);
}

std::expected<std::reference_wrapper<AppState>, StateNotManaged> managed_state(
    App& app, const shell::CommandCall& call) {
    AppState* state = app.state();
    if (state == nullptr) return std::unexpected(StateNotManaged{call.name});
    return std::ref(*state);
}

}  // namespace app
