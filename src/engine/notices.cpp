#include "engine/notices.h"

#include "store/enrollment.h"

namespace engine {

namespace {

template <class T>
Result<T> from_store(store::Result<T> result) {
    if (!result) return std::unexpected(EngineError(result.error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace

Result<void> init_name_notice(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto notice = store::read_name_notice(**db);
    if (!notice) return std::unexpected(EngineError(notice.error()));
    if (*notice) return {};
    auto enrollment = store::read_enrollment(**db);
    if (!enrollment) return std::unexpected(EngineError(enrollment.error()));
    const bool seen = !enrollment->has_value();
    return from_store(store::save_name_notice(**db, seen));
}

Result<std::optional<std::string>> load_privacy_notice(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    return from_store(store::read_privacy_notice(**db));
}

Result<bool> privacy_notice_accepted(Engine& engine) {
    auto version = load_privacy_notice(engine);
    if (!version) return std::unexpected(version.error());
    return store::privacy_version_accepted(*version);
}

Result<void> accept_privacy_notice_locally(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    return from_store(store::save_privacy_notice(**db, store::kPrivacyNoticeVersion));
}

Result<void> save_totals_period(Engine& engine, store::TotalsPeriod period) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    return from_store(store::save_totals_period(**db, period));
}

}  // namespace engine
