#include "engine/sent_screenshots.h"

#include "base/try.h"
#include "engine/store_access.h"
#include "store/sent_list.h"
#include "store/unfinished_deletions.h"

namespace engine {

namespace {

void remember_in_memory(Engine& engine, const std::string& id,
                        const domain::UnfinishedDeletion& deletion) {
    if (auto state = lock_engine_state(engine)) (*state)->unfinished_deletions[id] = deletion;
}

}  // namespace

Result<SentScreenshots> list_sent_screenshots(Engine& engine,
                                              std::optional<std::int64_t> prune_before,
                                              std::int64_t listed_from, std::int64_t day_start) {
    auto db = TRY(lock_store(engine));
    if (prune_before) {
        TRY(store::prune_sent_screenshots(*db, *prune_before));
        TRY(store::forget_settled_deletions(*db));
    }
    SentScreenshots sent;
    sent.shots = TRY(store::list_sent_screenshots(*db, listed_from));
    sent.deletions_used = TRY(store::count_deletions_since(*db, day_start));
    return sent;
}

Result<std::optional<domain::SentScreenshot>> sent_screenshot(Engine& engine,
                                                              const std::string& id) {
    auto db = TRY(lock_store(engine));
    return TRY(store::read_sent_screenshot(*db, id));
}

Result<std::optional<domain::UnfinishedDeletion>> owed_deletion(Engine& engine,
                                                                const std::string& id) {
    {
        auto db = TRY(lock_store(engine));
        TRY(store::forget_settled_deletions(*db));
        auto kept = TRY(store::read_unfinished_deletion(*db, id));
        if (kept) return kept;
    }
    // Memory that cannot be read keeps nothing that could be owed.
    auto state = lock_engine_state(engine);
    if (!state) return std::optional<domain::UnfinishedDeletion>{};
    const auto& unfinished = (*state)->unfinished_deletions;
    const auto found = unfinished.find(id);
    if (found == unfinished.end()) return std::optional<domain::UnfinishedDeletion>{};
    return std::optional<domain::UnfinishedDeletion>(found->second);
}

Result<void> finish_deletion(Engine& engine, const std::string& id,
                             const domain::UnfinishedDeletion& deletion,
                             std::int64_t removed_at_ms) {
    {
        auto db = lock_store(engine);
        if (!db) {
            remember_in_memory(engine, id, deletion);
            return std::unexpected(db.error());
        }
        if (!store::record_unfinished_deletion(**db, id, deletion)) {
            remember_in_memory(engine, id, deletion);
        }
        TRY(store::finish_unfinished_deletion(**db, id, deletion, removed_at_ms));
    }
    if (auto state = lock_engine_state(engine)) (*state)->unfinished_deletions.erase(id);
    return {};
}

}  // namespace engine
