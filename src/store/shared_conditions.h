#pragma once
// Conditions that several fixed statements of the store share, as string
// literals so that each statement stays one fixed text put together by the
// compiler. Private to src/store.
#include "store/linked.h"

// A screenshot whose entry the server rejected before it ever acknowledged
// it: such a screenshot never goes up. Used inside a statement over
// screenshot_outbox.
#define HALYX_REJECTED_ENTRY_EXISTS                             \
    "SELECT 1 FROM time_entries rejected\n"                     \
    "    WHERE rejected.id = screenshot_outbox.time_entry_id\n" \
    "      AND rejected.rejected_reason IS NOT NULL AND rejected.synced_revision = 0"

// The entries a pending screenshot discard holds back: its entry and its
// continuation.
#define HALYX_DISCARD_HELD_ENTRIES             \
    "(SELECT entry_id FROM pending_discards\n" \
    "    UNION SELECT continuation_id FROM pending_discards WHERE continuation_id IS NOT NULL)"
