#pragma once
// Enrolling replaces everything the previous enrollment recorded: one
// transaction empties its tables and writes the new enrollment row, so no
// reader ever sees the new organization with the old one's data.
#include "domain/enrollment.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

// Empties the outbox, time entries, server totals, day plans, breaks, sent
// screenshots, pending discards, activity events and the auto-stop record,
// then writes the enrollment row (id 1). Routines, preferences and notices
// are kept. On any failure everything is rolled back.
[[nodiscard]] Result<void> switch_enrollment(Connection& db, const domain::Enrollment& enrollment);

}  // namespace store
