#include "sync/discards.h"

#include <algorithm>

#include "base/try.h"
#include "base/uuid.h"
#include "store/discards.h"
#include "store/outbox.h"
#include "store/sent_screenshots.h"

namespace synchro {

store::Result<std::vector<LoadedDiscard>> load_pending_discards(store::Connection& db) {
    std::vector<LoadedDiscard> rows;
    for (const store::PendingDiscardRow& row : TRY(store::pending_discard_rows(db))) {
        LoadedDiscard loaded{row.rowid, std::nullopt};
        if (row.screenshot_id && row.original && row.body) {
            auto screenshot_id = base::canonical_uuid(*row.screenshot_id);
            auto original_entry = read_original_entry(*row.original);
            auto discard_body = read_discard_body(*row.body);
            if (screenshot_id && original_entry && discard_body) {
                loaded.discard =
                    PendingDiscard{*screenshot_id, *original_entry, std::move(*discard_body)};
            }
        }
        rows.push_back(std::move(loaded));
    }
    return rows;
}

namespace {

store::Result<void> apply_accepted(store::Connection& db, const PendingDiscard& discard,
                                   std::int64_t seconds_removed) {
    const DiscardBody& body = discard.body;
    if (body.entry.started_at < body.interval_start) {
        // The entry keeps time before the removed interval: its cut
        // revision is what the server now holds.
        TRY(store::raise_synced_revision(db, body.entry.id, body.entry.revision));
    } else {
        TRY(store::drop_entry_screenshots(db, body.entry.id));
        TRY(store::delete_time_entry(db, body.entry.id));
    }
    if (body.continuation) TRY(store::raise_synced_revision(db, body.continuation->id, 1));
    return store::set_seconds_removed(db, discard.screenshot_id, seconds_removed);
}

store::Result<void> apply_refused(store::Connection& db, const PendingDiscard& discard) {
    const DiscardBody& body = discard.body;
    store::EntryEnd end{discard.original.ended_at, discard.original.is_running};
    if (body.continuation) {
        if (const auto continued = TRY(store::entry_end(db, body.continuation->id))) {
            end = store::EntryEnd{std::max(end.ended_at, continued->ended_at), continued->running};
        }
        // The continuation's queued screenshots go back to the entry first:
        // they reference the continuation, and foreign keys are enforced.
        TRY(store::move_entry_screenshots(db, body.continuation->id, body.entry.id));
        TRY(store::delete_time_entry(db, body.continuation->id));
    }
    // A revision above the synced one sends the restored entry up again.
    TRY(store::restore_entry(db, body.entry.id, end, body.entry.revision + 1,
                             discard.original.synced_revision));
    return store::forget_sent_screenshot(db, discard.screenshot_id);
}

}  // namespace

store::Result<void> apply_discard_result(store::Connection& db, const PendingDiscard& discard,
                                         const DiscardOutcome& outcome) {
    auto transaction = TRY(store::Transaction::begin(db));
    TRY(store::delete_pending_discard(db, discard.body.id));
    TRY(outcome.accepted ? apply_accepted(db, discard, outcome.seconds_removed)
                         : apply_refused(db, discard));
    return transaction.commit();
}

}  // namespace synchro
