#pragma once
// The breaks waiting for upload and their acknowledgement.
#include <cstdint>
#include <string_view>
#include <vector>

#include "domain/break.h"
#include "store/breaks.h"
#include "store/linked.h"
#include "store/row_reader.h"

namespace store {

// Breaks waiting for upload (synced_revision below revision), by start; the
// first row that cannot be read fails the listing.
[[nodiscard]] Result<std::vector<domain::Break>> unsynced_breaks(Connection& db);
// The same rows for the upload, which passes over a row it cannot read.
[[nodiscard]] Result<Listing<domain::Break>> breaks_to_upload(Connection& db);

// The server holds the revision; the acknowledged revision never moves back.
[[nodiscard]] Result<void> acknowledge_break(Connection& db, std::string_view id,
                                             std::int64_t revision);

}  // namespace store
