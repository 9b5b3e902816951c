#pragma once
// A screenshot just taken, into the outbox: behind the review hold with its
// preview under review, or sendable at once when no preview could be made.
#include <optional>
#include <string>
#include <vector>

#include "base/secret_buffer.h"
#include "base/time.h"
#include "domain/screenshots.h"
#include "engine/engine.h"

namespace synchro {

// With its screens (the preview's images, one per monitor) the screenshot
// waits behind the review hold and its preview is held for review, replacing
// any earlier one; answers when the hold ends. Without them it is queued
// sendable at once and answers none. Either way it counts as the last
// capture. Fails with the store's error or Poisoned.
[[nodiscard]] engine::Result<std::optional<base::DateTime>> queue_taken_screenshot(
    engine::Engine& engine, const std::string& entry_id, const domain::QueuedScreenshot& shot,
    std::optional<std::vector<base::SecretBuffer>> screens);

}  // namespace synchro
