#pragma once
// The owner desk's session in the application: the slot every desk command
// copies its session from, and signing out locally.
#include <expected>
#include <optional>
#include <string>

#include "app/state.h"
#include "base/any_error.h"
#include "desk/errors.h"
#include "desk/session.h"
#include "engine/errors.h"

namespace app {

// The failure of a desk step of the application: the engine's (reading the
// enrollment), the desk's (keyring, server, slot) or the owner window's.
using DeskFailure = base::AnyError<engine::EngineError, desk::DeskError, desk::OwnerError>;

// A copy of the signed-in session with a token buffer of its own; SessionEnded
// when nobody is signed in or the slot's lock is poisoned.
[[nodiscard]] std::expected<desk::DeskSession, desk::DeskError> current_desk_session(
    AppState& state);

// Replaces the slot's session (its token wiped) with `session`, or empties
// the slot. With a poisoned lock nothing is stored, the given session is
// released and the answer is SessionEnded.
[[nodiscard]] std::expected<void, desk::DeskError> set_desk_session(
    AppState& state, std::optional<desk::DeskSession> session);

// Whether a session is in the slot; a poisoned lock counts as signed out.
[[nodiscard]] bool desk_signed_in(const App& app);

// The local half of signing out: the slot emptied, the keyring entry
// deleted, and an open owner window told to lock and destroyed. Answers the
// first step that failed; each of those is success when there is nothing to
// remove.
[[nodiscard]] std::expected<void, DeskFailure> forget_desk_session(App& app);

}  // namespace app
