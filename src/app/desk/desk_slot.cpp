#include "app/desk/desk_slot.h"

#include "app/windows/window_events.h"
#include "base/try.h"

namespace app {

namespace {

std::unexpected<desk::DeskError> session_ended() {
    return std::unexpected(desk::DeskError(desk::DeskError::Kind::SessionEnded));
}

}  // namespace

std::expected<desk::DeskSession, desk::DeskError> current_desk_session(AppState& state) {
    auto slot = state.desk.desk_session.lock();
    if (!slot || !**slot) return session_ended();
    return (**slot)->copy();
}

std::expected<void, desk::DeskError> set_desk_session(AppState& state,
                                                      std::optional<desk::DeskSession> session) {
    auto slot = state.desk.desk_session.lock();
    // The given session goes out of scope here either way, wiping its token.
    if (!slot) return session_ended();
    std::optional<desk::DeskSession> previous = std::exchange(**slot, std::move(session));
    return {};
}

bool desk_signed_in(const App& app) {
    AppState* state = app.state();
    return state != nullptr && state->desk.signed_in();
}

std::expected<void, DeskFailure> forget_desk_session(App& app) {
    AppState& state = *app.state();
    TRY(set_desk_session(state, std::nullopt));
    TRY(desk::delete_desk_session(state.desk.desk_keyring));
    if (!lock_owner_window(app)) {
        return std::unexpected(desk::OwnerError(desk::OwnerError::Kind::WindowFailed));
    }
    return {};
}

}  // namespace app
