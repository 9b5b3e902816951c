#pragma once
// The desk's session through its life: sign-in, the account question that
// also brings a kept session back after a restart, and sign-out. Desk
// commands: each runs on the desk pool and blocks on the server and the
// keyring there.
#include "app/state.h"
#include "shell/shell.h"

namespace app {

void desk_sign_in(App& app, shell::CommandCall& call);
void desk_account(App& app, shell::CommandCall& call);
void desk_sign_out(App& app, shell::CommandCall& call);

}  // namespace app
