#pragma once
// How background work and window handling report what went wrong: a failure
// code in agent.log, a problem text in the status, and "agent-failure" when
// the engine's state lock is poisoned.
#include <string>
#include <string_view>

#include "app/state.h"
#include "engine/engine.h"

namespace app {

// Appends the failure code to the log; when that fails, the problem text
// "event log failed: …" takes its place. AppState must be under management.
void report_failure(App& app, std::string_view code);

// Replaces the engine's last problem text; with a poisoned state lock sends
// "agent-failure" instead.
void record_problem(App& app, std::string text);

// Sends "agent-failure" with the text to every window.
void emit_agent_failure(App& app, const std::string& text);

// Logs a pending "activity_not_saved".
void log_activity_not_saved(App& app);

// Runs `change` on the engine's state under its lock and answers true; with
// a poisoned lock records the poisoned text as the problem and answers false.
template <class Change>
bool change_engine_state(App& app, engine::Engine& engine, Change&& change) {
    auto locked = engine::lock_engine_state(engine);
    if (!locked) {
        record_problem(app, locked.error().user_text());
        return false;
    }
    change(**locked);
    return true;
}

}  // namespace app
