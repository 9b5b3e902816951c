#include "app/capture/capture_commands.h"

#include <array>

#include "app/commands/registry.h"

namespace app {

namespace {

constexpr std::array kCommands{
    CommandEntry{"preview_capture", Way::Inline, preview_capture},
    CommandEntry{"keep_preview", Way::Task, keep_preview},
    CommandEntry{"discard_preview", Way::Task, discard_preview},
    CommandEntry{"sent_screenshots", Way::Inline, sent_screenshots},
    CommandEntry{"delete_sent_screenshot", Way::Network, delete_sent_screenshot},
};

}  // namespace

CommandTable capture_commands() { return kCommands; }

}  // namespace app
