#pragma once
// The program's way into the GTK shell.
#include <expected>
#include <string>

#include "shell/shell.h"

namespace shell::gtk {

enum class RunErrorKind {
    NoDisplay,  // GTK could not open the X display
    Setup,      // a configured window could not be made, or the setup hook failed
};

struct RunError {
    RunErrorKind kind = RunErrorKind::Setup;
    std::string detail;  // for Setup, the hook's own text

    // The line the program prints before it ends with status 1, such as
    // "Failed to setup app: <detail>".
    [[nodiscard]] std::string user_text() const;
};

// Runs the app on the calling thread, which becomes the GTK main thread (and
// must stay the same for every run in one process): opens the display,
// registers the halyx scheme, creates the configured windows, runs the setup
// hook once from the loop, and runs the loop until something asks it to end.
// Answers the status given to the first Shell::request_exit.
//
// The Shell handed to the hooks lives until run() returns; threads that use
// it must be done by then (a Responder may outlive it: its answer is then
// dropped). Calls may run the loop again in the same process, one at a time,
// as tests do.
[[nodiscard]] std::expected<int, RunError> run(const ShellConfig& config, Hooks hooks);

// Keeps the one web process that draws every window small, through two
// JavaScriptCore options:
//   - its scripts run in the interpreter only: the baseline and optimizing
//     JITs compiled a few dozen of the popover's functions at start-up and,
//     for that, paged in about 6 MiB of compiler code and data that the
//     pages never gain from. WebAssembly (the owner window's key
//     derivation) keeps its own JIT tiers;
//   - its collector marks on one thread: by default it starts a helper for
//     every core, up to seven more, each keeping a stack and allocator
//     caches (1 MiB together) to mark a heap of a few MiB.
// The web process takes the options from the environment it is started
// with, so this is to be called before any thread starts; an option the
// environment already gives is left as it is.
void tune_web_process() noexcept;

}  // namespace shell::gtk
