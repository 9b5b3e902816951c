#include "app/capture/capture_commands.h"

#include <array>

#include "app/commands/registry.h"

namespace app {

namespace {

constexpr std::array kCommands{
    CommandEntry{"preview_capture", Way::Inline, Needs::State, preview_capture},
    CommandEntry{"keep_preview", Way::Task, Needs::Nothing, keep_preview},
    CommandEntry{"discard_preview", Way::Task, Needs::Nothing, discard_preview},
    CommandEntry{"sent_screenshots", Way::Inline, Needs::Nothing, sent_screenshots},
    CommandEntry{"delete_sent_screenshot", Way::Network, Needs::Nothing, delete_sent_screenshot},
};

}  // namespace

CommandTable capture_commands() { return kCommands; }

}  // namespace app
