#pragma once
// What the owner desk keeps for the whole application: the signed-in
// session, and where the desk's keyring entry, its TLS trust and the web
// panel's browser come from (the real ones, unless a test puts its own).
#include <functional>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "desk/session.h"

namespace app {

struct DeskState {
    // Empty at start; filled by sign-in, or by the first account question
    // after a restart. Held only to copy, move or replace a session, never
    // across a request or a keyring call.
    base::Guarded<std::optional<desk::DeskSession>> desk_session;
    // Whether a session is in the slot; a poisoned lock counts as signed out.
    // Here, not beside the sign-in, so that the tray can ask it through the
    // state without including the desk feature.
    [[nodiscard]] bool signed_in() {
        auto slot = desk_session.lock();
        return slot && (*slot)->has_value();
    }
    desk::DeskKeyring desk_keyring = desk::system_desk_keyring();
    desk::DeskClientSettings desk_client;
    // Opens an https address in the default browser and answers false when
    // nothing could be started; unset, the system's handler of https does.
    std::function<bool(const std::string& address)> open_in_browser;
};

}  // namespace app
