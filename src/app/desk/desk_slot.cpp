#include "app/desk/desk_slot.h"

#include "app/windows/window_events.h"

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
    if (state == nullptr) return false;
    auto slot = state->desk.desk_session.lock();
    return slot && (*slot)->has_value();
}

std::expected<void, std::string> forget_desk_session(App& app) {
    AppState& state = *app.state();
    if (auto emptied = set_desk_session(state, std::nullopt); !emptied) {
        return std::unexpected(emptied.error().user_text());
    }
    if (auto deleted = desk::delete_desk_session(state.desk.desk_keyring); !deleted) {
        return std::unexpected(deleted.error().user_text());
    }
    if (!lock_owner_window(app)) {
        return std::unexpected(desk::OwnerError(desk::OwnerError::Kind::WindowFailed).user_text());
    }
    return {};
}

}  // namespace app
