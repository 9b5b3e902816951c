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

}  // namespace engine
