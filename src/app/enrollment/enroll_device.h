#pragma once
// Connecting this computer to an organization from an invitation link the
// member reviewed: local checks, the server's grant, the switch-over of the
// store in one transaction, and the follow-ups that start synchronising.
#include <expected>
#include <string>
#include <string_view>

#include "app/state.h"
#include "enrollment/device_grant.h"

namespace app {

// Answers nothing on success, or the user text of what stopped it. Runs on
// a task thread: it blocks on the server and the keyring, holding no lock
// across either.
//
// Re-enrolling a computer whose device is not revoked is refused while a
// time entry runs or anything waits for upload, so that nothing recorded is
// deleted unsent.
[[nodiscard]] std::expected<void, std::string> enroll_device(
    App& app, AppState& state, std::string_view link_text, std::string_view fingerprint_hex,
    const enrollment::TokenKeeper& tokens = {});

}  // namespace app
