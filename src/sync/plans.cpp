// Step 4 of a round: day plans and breaks, once the member has accepted this
// build's privacy notice.
#include "domain/break.h"
#include "domain/privacy_notice.h"
#include "plan/day.h"
#include "store/break_uploads.h"
#include "store/day_plans.h"
#include "store/notices.h"
#include "sync/round.h"
#include "sync/round_support.h"
#include "sync/wire.h"

namespace synchro {
namespace {

using detail::end_with;
using detail::failure_of;

// Settles a plan or break after an answer that does not end the round.
// None: go on with the next row; otherwise the step's end.
template <class Acknowledge>
std::optional<StepEnd> settle_row(const detail::RowAnswer& answer,
                                  std::optional<api::ApiError>& kept, Acknowledge acknowledge) {
    if (answer) {
        if (auto failed = acknowledge()) return end_with(*failed);
        return std::nullopt;
    }
    // The server does not know this notice yet: nothing more goes up this
    // round, and nothing is reported.
    const api::ErrorDetail* detail = answer.error().detail();
    if (detail != nullptr && detail->code == "privacy_notice_outdated") return StepEnd{};
    if (!kept) kept = answer.error();
    return std::nullopt;
}

}  // namespace

StepEnd upload_plans_and_breaks(engine::Engine& engine, api::ApiClient& client,
                                std::vector<DamagedRow>& damaged) {
    {
        auto db = detail::lock(engine);
        if (!db) return end_with(RoundAnswer(std::unexpected(db.error())));
        auto notice = store::read_privacy_notice(**db);
        if (!notice) return end_with(RoundAnswer(std::unexpected(failure_of(notice.error()))));
        if (!domain::privacy_version_accepted(*notice)) return StepEnd{};
    }
    std::optional<api::ApiError> kept;

    auto plans_end = detail::upload_rows<plan::StoredDayPlan>(
        engine, client, damaged,
        {.table = "day_plans",
         .method = api::Method::Put,
         .query = [](store::Connection& db) { return store::day_plans_to_upload(db); },
         .path = [](const plan::StoredDayPlan&) { return std::string("/v1/agent/day-plan"); },
         .body = day_plan_upload_json,
         .settle =
             [&](const plan::StoredDayPlan& plan, const detail::RowAnswer& answer) {
                 return settle_row(answer, kept, [&] {
                     return detail::settle(engine, [&](store::Connection& db) {
                         return store::acknowledge_day_plan(db, plan.day, plan.revision);
                     });
                 });
             }});
    if (plans_end) return std::move(*plans_end);

    auto breaks_end = detail::upload_rows<domain::Break>(
        engine, client, damaged,
        {.table = "breaks",
         .method = api::Method::Put,
         .query = [](store::Connection& db) { return store::breaks_to_upload(db); },
         .path = [](const domain::Break& value) { return "/v1/agent/breaks/" + value.id; },
         .body = break_upload_json,
         .settle =
             [&](const domain::Break& value, const detail::RowAnswer& answer) {
                 return settle_row(answer, kept, [&] {
                     return detail::settle(engine, [&](store::Connection& db) {
                         return store::acknowledge_break(db, value.stored_id, value.revision);
                     });
                 });
             }});
    if (breaks_end) return std::move(*breaks_end);

    if (kept) return StepEnd{std::nullopt, RoundResult::failure(std::move(*kept))};
    return StepEnd{};
}

}  // namespace synchro
