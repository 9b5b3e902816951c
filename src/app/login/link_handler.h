#pragma once
// The agent as the desktop's handler of its own link scheme, kept at every
// start: however the agent was started (its autostart entry, a copied build,
// a package), links of the scheme opened in a browser reach the program that
// runs now.
#include <expected>
#include <filesystem>
#include <functional>

#include "app/state.h"
#include "platform/autostart.h"
#include "platform/folders.h"

namespace app {

// Where the desktop entry and mimeapps.list live (the environment's XDG
// variables) and which executable they name. The product reads the
// process's own; tests describe both.
struct LinkHandlerSystem {
    platform::Environment env = platform::process_environment();
    std::function<std::expected<std::filesystem::path, platform::AutostartError>()> executable =
        platform::running_executable;
};

// The start-up upkeep: writes the user's desktop entry for the running
// executable when it names another one (or is missing), then makes it the
// scheme's default handler unless the member chose another. Failures are
// logged ("link_handler_entry_failed", "link_handler_default_failed") and
// never stop start-up. AppState must be under management.
void keep_link_handler(App& app, const LinkHandlerSystem& system = LinkHandlerSystem{});

}  // namespace app
