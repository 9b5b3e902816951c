#pragma once
// The desk's session through its life: sign-in, the account question that
// also brings a kept session back after a restart, and sign-out. Desk
// commands: each runs on the desk pool and blocks on the server and the
// keyring there.
#include "app/commands/command_support.h"
#include "app/state.h"
#include "shell/shell.h"

namespace app {

// Takes the password out of its arguments, and wipes the text the page sent
// whichever way it ends, the state not yet managed included.
[[nodiscard]] CommandResult desk_sign_in(App& app, shell::CommandCall& call);
[[nodiscard]] CommandResult desk_account(App& app, AppState& state, const shell::CommandCall& call);
[[nodiscard]] CommandResult desk_sign_out(App& app, AppState& state,
                                          const shell::CommandCall& call);

}  // namespace app
