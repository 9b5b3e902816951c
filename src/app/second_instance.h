#pragma once
// What a later launch of the agent asks of the running one.
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"

namespace app {

// Whether "--quit" stands anywhere after the program path (exact and
// case-sensitive).
[[nodiscard]] bool has_quit_argument(const std::vector<std::string>& arguments);

// The arguments of a second launch, on the main thread: an invitation link of
// the deep-link scheme as the only argument goes to enrollment; "--quit"
// quits; anything else shows the popover.
void handle_second_instance(App& app, const std::vector<std::string>& arguments);

}  // namespace app
