#pragma once
// The screenshots already sent, as the Screenshots tab lists them, and the
// local cut owed once the server has deleted one. What is owed is kept in
// the store, and in memory only when the store cannot keep it, so that a
// cut that fails, or a restart before it, is finished by the next attempt
// instead of asking the server again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/screenshots.h"
#include "engine/engine.h"

namespace engine {

struct SentScreenshots {
    std::vector<domain::SentScreenshot> shots;
    std::int64_t deletions_used = 0;  // since the start of the member's day
};

// Within one hold of the store lock: drops the records from before
// `prune_before` (when given) and the deletions settled with them, then
// lists the records from `listed_from` on and counts the deletions since
// `day_start` (all in milliseconds).
[[nodiscard]] Result<SentScreenshots> list_sent_screenshots(
    Engine& engine, std::optional<std::int64_t> prune_before, std::int64_t listed_from,
    std::int64_t day_start);

[[nodiscard]] Result<std::optional<domain::SentScreenshot>> sent_screenshot(Engine& engine,
                                                                            const std::string& id);

// The deletion owed for the screenshot: the one the store keeps, else one
// only memory keeps; none when none is owed. What is kept for a screenshot
// that is gone or already removed is dropped first, since nothing is left
// to finish for it.
[[nodiscard]] Result<std::optional<domain::UnfinishedDeletion>> owed_deletion(
    Engine& engine, const std::string& id);

// The local cut after the server's deletion. The deletion is kept in the
// store first, in a commit of its own, then the cut and the end of the
// record share one transaction; memory keeps the deletion when the store
// cannot. Once the cut is made nothing is owed any more.
[[nodiscard]] Result<void> finish_deletion(Engine& engine, const std::string& id,
                                           const domain::UnfinishedDeletion& deletion,
                                           std::int64_t removed_at_ms);

}  // namespace engine
