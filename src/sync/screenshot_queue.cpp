#include "sync/screenshot_queue.h"

#include "base/try.h"
#include "engine/screenshot_interval.h"
#include "engine/screenshot_review.h"
#include "engine/store_access.h"
#include "schedule/capture_schedule.h"
#include "store/outbox.h"

namespace synchro {

namespace {

engine::Result<void> queue_unreviewed(engine::Engine& engine, const std::string& entry_id,
                                      const domain::QueuedScreenshot& shot) {
    {
        auto db = TRY(engine::lock_store(engine));
        TRY(store::queue_screenshot(*db, entry_id, shot, base::DateTime{}));
    }
    TRY(engine::lock_engine_state(engine))->last_capture_at = shot.captured_at;
    return {};
}

engine::Result<base::DateTime> queue_for_review(engine::Engine& engine, const std::string& entry_id,
                                                const domain::QueuedScreenshot& shot,
                                                std::vector<base::SecretBuffer> screens) {
    const auto enrollment = TRY(engine::load_enrollment(engine));
    const std::chrono::seconds gap =
        enrollment ? schedule::max_capture_gap(
                         schedule::capture_schedule_from_template(enrollment->capture_template))
                   : std::chrono::seconds{0};
    const base::DateTime sends_at = shot.captured_at + engine::kReviewHold;
    base::DateTime covers_from;
    {
        auto db = TRY(engine::lock_store(engine));
        covers_from = TRY(engine::screenshot_interval_start(*db, entry_id, shot.captured_at, gap));
        TRY(store::queue_screenshot(*db, entry_id, shot, sends_at));
    }
    // hold_preview sets last_capture_at.
    TRY(engine::hold_preview(engine, engine::PendingPreview{shot.id, shot.captured_at, covers_from,
                                                            sends_at, std::move(screens)}));
    return sends_at;
}

}  // namespace

engine::Result<std::optional<base::DateTime>> queue_taken_screenshot(
    engine::Engine& engine, const std::string& entry_id, const domain::QueuedScreenshot& shot,
    std::optional<std::vector<base::SecretBuffer>> screens) {
    if (!screens) {
        TRY(queue_unreviewed(engine, entry_id, shot));
        return std::optional<base::DateTime>{};
    }
    return TRY(queue_for_review(engine, entry_id, shot, std::move(*screens)));
}

}  // namespace synchro
