#pragma once
// Every feature's command table, in one list: a feature with commands adds
// one line to HALYX_COMMAND_FEATURES and defines its table in its folder.
#include <span>

#include "app/commands/command_support.h"

namespace app {

using CommandTable = std::span<const CommandEntry>;

// FEATURE(x) names the table `x_commands()` that the feature's folder
// defines beside its command bodies.
#define HALYX_COMMAND_FEATURES(FEATURE) \
    FEATURE(timer)                      \
    FEATURE(general)                    \
    FEATURE(status)                     \
    FEATURE(window)                     \
    FEATURE(login)                      \
    FEATURE(local_state)                \
    FEATURE(break)                      \
    FEATURE(sync)                       \
    FEATURE(enrollment)                 \
    FEATURE(desk)                       \
    FEATURE(plan)                       \
    FEATURE(capture)

#define HALYX_DECLARE_COMMAND_TABLE(feature) [[nodiscard]] CommandTable feature##_commands();
HALYX_COMMAND_FEATURES(HALYX_DECLARE_COMMAND_TABLE)
#undef HALYX_DECLARE_COMMAND_TABLE

// The tables the dispatcher serves, in the order the features are listed.
[[nodiscard]] std::span<const CommandTable> command_tables();

}  // namespace app
