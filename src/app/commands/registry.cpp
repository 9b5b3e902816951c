#include "app/commands/registry.h"

#include <array>

namespace app {

std::span<const CommandTable> command_tables() {
#define HALYX_LIST_COMMAND_TABLE(feature) feature##_commands(),
    static const std::array tables{HALYX_COMMAND_FEATURES(HALYX_LIST_COMMAND_TABLE)};
#undef HALYX_LIST_COMMAND_TABLE
    return tables;
}

}  // namespace app
