#pragma once
// The bodies of the screenshot commands, for the feature's one table.
#include "app/commands/command_support.h"

namespace app {

void preview_capture(App& app, shell::CommandCall& call);
void keep_preview(App& app, shell::CommandCall& call);
void discard_preview(App& app, shell::CommandCall& call);
void sent_screenshots(App& app, shell::CommandCall& call);
void delete_sent_screenshot(App& app, shell::CommandCall& call);

}  // namespace app
