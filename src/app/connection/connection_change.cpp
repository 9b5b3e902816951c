#include "app/connection/connection_change.h"

#include "app/problems.h"
#include "app/status_changed.h"
#include "engine/engine.h"

namespace app {

namespace {

domain::ActivityCode activity_code_of(engine::Connection state) {
    switch (state) {
        case engine::Connection::Online:
            return domain::ActivityCode::Online;
        case engine::Connection::Offline:
            return domain::ActivityCode::Offline;
        case engine::Connection::ServerUnavailable:
            return domain::ActivityCode::ServerUnavailable;
    }
    return domain::ActivityCode::Online;
}

}  // namespace

bool set_connection_state(App& app, engine::Connection state) {
    AppState* app_state = app.state();
    if (app_state == nullptr) return false;
    engine::Engine& engine = *app_state->engine;
    const base::DateTime began = app.clock.now();

    engine::Connection previous;
    {
        auto locked = engine::lock_engine_state(engine);
        if (!locked) {
            emit_agent_failure(app, locked.error().user_text());
            return false;
        }
        previous = (*locked)->connection_state;
        (*locked)->connection_state = state;
    }

    // The activity log holds one event per change of the connection; no
    // event yet counts as online.
    engine::note_connection_event(engine, activity_code_of(state), began);

    if (state != previous) emit_status_changed(app);
    return previous != engine::Connection::Online && state == engine::Connection::Online;
}

}  // namespace app
