#include "app/problems.h"

#include "engine/failure_log.h"

namespace app {

namespace {
const std::string kPoisoned = engine::EngineError::poisoned().user_text();
}

void emit_agent_failure(App& app, const std::string& text) {
    (void)app.shell.emit("agent-failure", text);
}

void report_failure(App& app, std::string_view code) {
    AppState& state = *app.state();
    if (!engine::report_failure(state.log_dir, *state.engine, code, app.clock.now())) {
        emit_agent_failure(app, kPoisoned);
    }
}

void record_problem(App& app, std::string text) {
    if (!engine::record_problem(*app.state()->engine, std::move(text))) {
        emit_agent_failure(app, kPoisoned);
    }
}

void log_activity_not_saved(App& app) {
    AppState& state = *app.state();
    if (!engine::log_activity_not_saved(state.log_dir, *state.engine, app.clock.now())) {
        emit_agent_failure(app, kPoisoned);
    }
}

}  // namespace app
