#pragma once
// The review of a screenshot: the one preview held in the engine's state,
// what the preview page is shown, and the discard that takes the
// screenshot's time out of its entry.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_buffer.h"
#include "base/time.h"
#include "engine/engine.h"

namespace engine {

// How long a screenshot waits for the member before it may be uploaded.
inline constexpr std::chrono::seconds kReviewHold{60};
// A discard this close to the end of the hold could race the upload.
inline constexpr std::chrono::milliseconds kDiscardMargin{3000};

// The pending preview as the page reads it: a copy made under the state
// lock, its images in secret buffers of their own.
struct PreviewCopy {
    std::string screenshot_id;
    base::DateTime captured_at{};
    base::DateTime covers_from{};
    base::DateTime sends_at{};
    std::vector<base::SecretBuffer> screens;
};
// None when no screenshot is under review; fails only with Poisoned.
[[nodiscard]] Result<std::optional<PreviewCopy>> copy_pending_preview(Engine& engine);

// Puts a new preview under review. The one it replaces is released for
// upload at once (its hold cleared, its images wiped); when that release
// fails the new preview is not kept (its images are wiped) and the error is
// answered. Takes the store lock, then the state lock inside it, and sets
// last_capture_at.
[[nodiscard]] Result<void> hold_preview(Engine& engine, PendingPreview preview);

// Whether a screenshot is under review.
[[nodiscard]] Result<bool> preview_pending(Engine& engine);

// Ends the review with its window: the screenshot under review, if any,
// may go out at once. Its plain images are wiped whatever the store
// answers. True when one was released.
[[nodiscard]] Result<bool> release_pending_preview(Engine& engine);

// Whether a discard of the screenshot is still allowed at `now`: it is the
// preview under review and its hold ends more than the margin later.
[[nodiscard]] bool discard_allowed(const std::optional<PendingPreview>& pending,
                                   std::string_view screenshot_id, base::DateTime now);

// What a discard did, for the records the synchronisation posts later.
struct DiscardFacts {
    std::string discard_id;
    std::string entry_id;
    base::DateTime started_at{};  // the entry's
    std::optional<std::string> note;
    std::int64_t revision = 0;  // after the cut
    std::int64_t original_ended_at = 0;
    bool original_running = false;
    std::int64_t original_synced_revision = 0;
    base::DateTime interval_start{};
    base::DateTime captured_at{};
    struct Continuation {
        std::string id;
        base::DateTime ended_at{};
        bool is_running = false;
        std::optional<std::string> note;
    };
    std::optional<Continuation> continuation;
};

// The two JSON columns of a pending discard.
struct DiscardRecords {
    std::string original;
    std::string body;
};

// What the discard asks of the layer that owns the discard's JSON form.
struct DiscardSupport {
    // None when a time cannot be written.
    std::function<std::optional<DiscardRecords>(const DiscardFacts&)> write;
};

// Discards the screenshot under review: its outbox row goes, its entry is
// cut at the interval start (split when it went on after the capture), a
// pending discard and a "discarded" sent record are written in one
// transaction, and the preview is forgotten. Answers the whole minutes
// from the interval start to the capture. Fails with PreviewSent (not under
// review, within the margin, or no held outbox row), Poisoned, or the store
// error (InvalidRow for a damaged row or record); a store failure leaves
// rows and preview as they were. Poisoned after the commit leaves the
// discard committed.
[[nodiscard]] Result<std::int64_t> discard_screenshot(Engine& engine,
                                                      const std::string& screenshot_id,
                                                      base::DateTime now, std::chrono::seconds gap,
                                                      const DiscardSupport& support);

}  // namespace engine
