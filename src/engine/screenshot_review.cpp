#include "engine/screenshot_review.h"

#include <algorithm>

#include "base/try.h"
#include "base/uuid.h"
#include "engine/screenshot_interval.h"
#include "engine/store_access.h"
#include "store/outbox.h"
#include "store/screenshot_review.h"

namespace engine {

namespace {

PreviewCopy copy_of(const PendingPreview& preview) {
    PreviewCopy copy{
        preview.screenshot_id, preview.captured_at, preview.covers_from, preview.sends_at, {}};
    copy.screens.reserve(preview.images.size());
    for (const base::SecretBuffer& image : preview.images) copy.screens.emplace_back(image.bytes());
    return copy;
}

// The store part of a discard, under one hold of the store lock: check the
// held row, then cut, split and record in one transaction.
store::Result<DiscardFacts> discard_in_store(store::Connection& db,
                                             const std::string& screenshot_id, base::DateTime now,
                                             std::chrono::seconds gap,
                                             const DiscardSupport& support, bool& held) {
    const auto shot = TRY(store::held_screenshot(db, screenshot_id, base::to_millis(now)));
    held = shot.has_value();
    if (!shot) return DiscardFacts{};
    const base::DateTime captured_at = TRY(store::stored_time(shot->captured_at));
    const base::DateTime interval_start =
        TRY(screenshot_interval_start(db, shot->entry_id, captured_at, gap));
    const std::int64_t interval_millis = base::to_millis(interval_start);

    auto transaction = TRY(store::Transaction::begin(db));
    const auto entry = TRY(store::read_entry_for_cut(db, shot->entry_id));
    if (!entry) return std::unexpected(domain::StoreError::invalid_row());
    TRY(store::remove_from_outbox(db, screenshot_id));

    DiscardFacts facts;
    facts.entry_id = shot->entry_id;
    facts.started_at = TRY(store::stored_time(entry->started_at));
    facts.note = entry->note;
    facts.revision = entry->revision + 1;
    facts.original_ended_at = entry->ended_at;
    facts.original_running = entry->is_running;
    facts.original_synced_revision = entry->synced_revision;
    facts.interval_start = interval_start;
    facts.captured_at = captured_at;

    if (entry->ended_at > shot->captured_at || entry->is_running) {
        DiscardFacts::Continuation continuation{
            base::new_uuid_v4(), {}, entry->is_running, entry->note};
        const std::int64_t end = std::max(shot->captured_at, entry->ended_at);
        continuation.ended_at = TRY(store::stored_time(end));
        TRY(store::insert_unsynced_continuation(db, continuation.id, shot->captured_at, end,
                                                entry->is_running, entry->note));
        TRY(store::move_later_queued_screenshots(db, continuation.id, shot->entry_id,
                                                 shot->captured_at));
        facts.continuation = std::move(continuation);
    }

    const std::int64_t cut = std::max(entry->started_at, interval_millis);
    TRY(store::cut_entry_for_discard(db, shot->entry_id, cut, facts.revision));
    facts.discard_id = base::new_uuid_v4();
    const auto records = support.write(facts);
    if (!records) return std::unexpected(domain::StoreError::invalid_row());

    TRY(store::insert_pending_discard(
        db,
        store::PendingDiscardInsert{
            facts.discard_id, screenshot_id, shot->entry_id,
            facts.continuation ? std::optional<std::string>(facts.continuation->id) : std::nullopt,
            records->original, records->body}));
    const std::int64_t seconds_removed = (shot->captured_at - cut) / 1000;
    TRY(store::record_discarded_screenshot(db, screenshot_id, shot->entry_id, shot->captured_at,
                                           interval_millis, seconds_removed));
    TRY(transaction.commit());
    return facts;
}

}  // namespace

Result<std::optional<PreviewCopy>> copy_pending_preview(Engine& engine) {
    auto state = TRY(lock_engine_state(engine));
    if (!state->pending_preview) return std::optional<PreviewCopy>{};
    return std::optional<PreviewCopy>(copy_of(*state->pending_preview));
}

Result<bool> preview_pending(Engine& engine) {
    return TRY(lock_engine_state(engine))->pending_preview.has_value();
}

Result<bool> release_pending_preview(Engine& engine) {
    std::optional<PendingPreview> preview =
        std::exchange(TRY(lock_engine_state(engine))->pending_preview, std::nullopt);
    if (!preview) return false;
    auto db = TRY(lock_store(engine));
    TRY(store::clear_send_after(*db, preview->screenshot_id));
    return true;
}

Result<void> hold_preview(Engine& engine, PendingPreview preview) {
    auto db = TRY(lock_store(engine));
    auto state = TRY(lock_engine_state(engine));
    // Taken out first: whatever follows, its images are wiped when it goes.
    const std::optional<PendingPreview> previous =
        std::exchange(state->pending_preview, std::nullopt);
    if (previous) TRY(store::clear_send_after(*db, previous->screenshot_id));
    state->last_capture_at = preview.captured_at;
    state->pending_preview = std::move(preview);
    return {};
}

bool discard_allowed(const std::optional<PendingPreview>& pending, std::string_view screenshot_id,
                     base::DateTime now) {
    if (!pending || pending->screenshot_id != screenshot_id) return false;
    return now < pending->sends_at - kDiscardMargin;
}

Result<std::int64_t> discard_screenshot(Engine& engine, const std::string& screenshot_id,
                                        base::DateTime now, std::chrono::seconds gap,
                                        const DiscardSupport& support) {
    {
        auto state = TRY(lock_engine_state(engine));
        if (!discard_allowed(state->pending_preview, screenshot_id, now)) {
            return std::unexpected(EngineError(EngineError::Kind::PreviewSent));
        }
    }

    DiscardFacts facts;
    {
        auto db = TRY(lock_store(engine));
        bool held = false;
        facts = TRY(discard_in_store(*db, screenshot_id, now, gap, support, held));
        if (!held) return std::unexpected(EngineError(EngineError::Kind::PreviewSent));
    }

    {
        auto state = TRY(lock_engine_state(engine));
        auto& pending = state->pending_preview;
        if (pending && pending->screenshot_id == screenshot_id) pending.reset();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(facts.captured_at - facts.interval_start);
    return seconds.count() / 60;
}

}  // namespace engine
