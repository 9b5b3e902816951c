#pragma once
// Enrolling this computer anew, as the engine sees it: whether the data it
// holds lets an enrollment replace what is there, and the switch itself.
#include <optional>
#include <string>

#include "base/time.h"
#include "domain/enrollment.h"
#include "engine/engine.h"

namespace engine {

// Whether the computer may be enrolled now. Answers the device id of the
// enrollment being replaced, none when there is none. StateUnreadable when
// the local data has a problem enrollment cannot mend, or when entries that
// belong to no organization are left (the agent then falls back to memory
// with QueueWithoutOrganization, for the member to set them aside first);
// PendingUploads while the current device still has an entry running or
// work unsent. A revoked device's server accepts nothing more: its running
// entry is closed at `now` instead.
[[nodiscard]] Result<std::optional<std::string>> check_enrollment_allowed(Engine& engine,
                                                                          base::DateTime now);

// In one store transaction under both locks, the previous enrollment's data
// goes and the new row is written; then the engine forgets what belonged to
// the previous enrollment (note draft, app usage, capture times, key and
// revocation marks, the local problem, the preview under review).
// StateUnreadable when a problem enrollment cannot mend arose meanwhile.
[[nodiscard]] Result<void> switch_enrollment(Engine& engine, const domain::Enrollment& enrollment);

// What a revocation did.
struct Revocation {
    // False when the computer is no longer enrolled as the server's answer
    // was asked for: nothing changed.
    bool applied = false;
    // Why the running entry could not be stopped (the stop then holds in
    // memory where the store refused it); the device is revoked all the
    // same, since only the flag lets the member enroll it again.
    std::optional<EngineError> stop_problem;
};

// The server answered that the device of `asked` is no longer enrolled.
// When the computer is still enrolled as `asked` says (or its store cannot
// tell), the running entry is stopped at `at`, the revoked flag is set and
// the preview under review is dropped. The store lock is held from the
// enrollment check to the flag, so that a re-enrollment that finishes
// meanwhile is left alone rather than revoked. Fails only when the state
// lock is poisoned.
[[nodiscard]] Result<Revocation> revoke_enrollment(Engine& engine,
                                                   const domain::EnrollmentAskedFor& asked,
                                                   base::DateTime at);

}  // namespace engine
