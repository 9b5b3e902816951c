#include "app/commands/command_support.h"

#include <fmt/format.h>

namespace app {

void answer(shell::CommandCall& call, const engine::Result<void>& result) {
    if (result) {
        call.responder.ok();
    } else {
        call.responder.fail(result.error().user_text());
    }
}

AppState* managed_state(App& app, shell::CommandCall& call) {
    AppState* state = app.state();
    if (state == nullptr) {
        call.responder.fail(fmt::format(
            "state not managed for field `state` on command `{}`. You must call `.manage()` "
            "before using this command",
            call.name));
    }
    return state;
}

}  // namespace app
