#pragma once
// Connecting this computer to an organization from an invitation link the
// member reviewed: local checks, the server's grant, the switch-over of the
// store in one transaction, and the follow-ups that start synchronising.
#include <expected>
#include <string_view>

#include "app/state.h"
#include "base/any_error.h"
#include "desk/errors.h"
#include "enrollment/device_grant.h"
#include "enrollment/error.h"

namespace app {

// What stopped an enrollment: the enrollment's own error (the link, the
// local checks, the server's grant, the switch-over of the store), or the
// desk's SignedInAsOwner while an owner is signed in on this computer.
using EnrollFailure = base::AnyError<enrollment::EnrollmentError, desk::OwnerError>;

// Answers nothing on success, or what stopped it. Runs on a task thread: it
// blocks on the server and the keyring, holding no lock across either.
//
// Re-enrolling a computer whose device is not revoked is refused while a
// time entry runs or anything waits for upload, so that nothing recorded is
// deleted unsent.
[[nodiscard]] std::expected<void, EnrollFailure> enroll_device(
    App& app, AppState& state, std::string_view link_text, std::string_view fingerprint_hex,
    const enrollment::TokenKeeper& tokens = {});

}  // namespace app
