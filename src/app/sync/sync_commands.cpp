// Commands of the synchronisation with the organization's server.
#include <array>

#include "app/commands/registry.h"
#include "app/sync/sync_task.h"

namespace app {

namespace {

constexpr std::array kCommands{
    CommandEntry{"accept_privacy_notice", Way::Network, accept_privacy_notice},
};

}  // namespace

std::span<const CommandEntry> sync_commands() { return kCommands; }

}  // namespace app
