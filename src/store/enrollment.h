#pragma once
// Queries of the single enrollment row.
#include <optional>

#include "domain/enrollment.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

// The enrollment, checked: server address (InvalidEnrollment when unusable,
// ServerNotAllowed when not https), device identifier (a UUID, else
// InvalidEnrollment), public key of exactly 32 bytes (else
// InvalidEnrollment). None when the computer is not enrolled.
[[nodiscard]] Result<std::optional<domain::Enrollment>> read_enrollment(Connection& db);

// Whether any time entry or outbox screenshot is stored.
[[nodiscard]] Result<bool> has_local_data(Connection& db);

}  // namespace store
