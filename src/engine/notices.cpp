#include "engine/notices.h"

#include "domain/privacy_notice.h"
#include "domain/totals.h"
#include "engine/store_access.h"
#include "store/enrollment.h"
#include "store/notices.h"

namespace engine {

Result<void> init_name_notice(Engine& engine) {
    auto db = TRY(lock_store(engine));
    if (TRY(store::read_name_notice(*db))) return {};
    const bool seen = !TRY(store::read_enrollment(*db)).has_value();
    TRY(store::save_name_notice(*db, seen));
    return {};
}

Result<std::optional<std::string>> load_privacy_notice(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::read_privacy_notice(*db));
}

Result<bool> privacy_notice_accepted(Engine& engine) {
    return domain::privacy_version_accepted(TRY(load_privacy_notice(engine)));
}

Result<void> accept_privacy_notice_locally(Engine& engine) {
    auto db = TRY(lock_store(engine));
    TRY(store::save_privacy_notice(*db, domain::kPrivacyNoticeVersion));
    return {};
}

Result<void> dismiss_name_notice(Engine& engine) {
    auto db = TRY(lock_store(engine));
    TRY(store::save_name_notice(*db, true));
    return {};
}

Result<void> save_totals_period(Engine& engine, domain::TotalsPeriod period) {
    auto db = TRY(lock_store(engine));
    TRY(store::save_totals_period(*db, period));
    return {};
}

}  // namespace engine
