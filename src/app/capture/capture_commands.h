#pragma once
// The bodies of the screenshot commands, for the feature's one table.
#include "app/commands/command_support.h"

namespace app {

[[nodiscard]] CommandResult preview_capture(App& app, AppState& state,
                                            const shell::CommandCall& call);

// These read their argument before they look the state up: an argument that
// cannot be read is the answer even before setup.
[[nodiscard]] CommandResult keep_preview(App& app, const shell::CommandCall& call);
[[nodiscard]] CommandResult discard_preview(App& app, const shell::CommandCall& call);
[[nodiscard]] CommandResult sent_screenshots(App& app, const shell::CommandCall& call);
[[nodiscard]] CommandResult delete_sent_screenshot(App& app, const shell::CommandCall& call);

}  // namespace app
