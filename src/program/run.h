#pragma once
#include <string>
#include <vector>

namespace program {

// Runs the agent: hands the arguments to an agent already running, or builds
// the application and gives the main thread to the event loop. Answers the
// process's exit status.
[[nodiscard]] int run(const std::vector<std::string>& arguments);

}  // namespace program
