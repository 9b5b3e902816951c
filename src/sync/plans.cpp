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

using detail::failure_of;

enum class PlanClass { Accepted, EndsRound, NoticeOutdated, Kept };

PlanClass classify_plan_upload(const std::expected<api::Response, api::ApiError>& answer) {
    if (answer) return PlanClass::Accepted;
    if (ends_round(answer.error())) return PlanClass::EndsRound;
    const api::ErrorDetail* detail = answer.error().detail();
    if (detail != nullptr && detail->code == "privacy_notice_outdated") {
        return PlanClass::NoticeOutdated;
    }
    return PlanClass::Kept;
}

StepEnd end_with(RoundAnswer answer) { return StepEnd{std::move(answer), std::nullopt}; }

// Sends one row and settles it. None: go on with the next row; otherwise
// the step's end.
template <class Acknowledge>
std::optional<StepEnd> send_row(api::ApiClient& client, std::string_view path,
                                std::string_view body, std::optional<api::ApiError>& kept,
                                Acknowledge acknowledge) {
    auto answer = detail::send_json(client, api::Method::Put, path, body);
    switch (classify_plan_upload(answer)) {
        case PlanClass::Accepted:
            if (auto failed = acknowledge()) return end_with(RoundAnswer(std::unexpected(*failed)));
            return std::nullopt;
        case PlanClass::EndsRound:
            return end_with(RoundAnswer(ending_result(answer.error())));
        // The server does not know this notice yet: nothing more goes up
        // this round, and nothing is reported.
        case PlanClass::NoticeOutdated:
            return StepEnd{};
        case PlanClass::Kept:
            if (!kept) kept = answer.error();
            return std::nullopt;
    }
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

    auto plans = detail::checked_query<store::Listing<plan::StoredDayPlan>>(
        engine, client, [](store::Connection& db) { return store::day_plans_to_upload(db); });
    if (!plans) return plans.error();
    for (const auto& [rowid, plan] :
         detail::readable_rows(std::move(*plans), "day_plans", damaged)) {
        auto body = day_plan_upload_json(plan);
        if (!body) {
            damaged.push_back(DamagedRow{"day_plans", rowid});
            continue;
        }
        auto end = send_row(client, "/v1/agent/day-plan", *body, kept, [&] {
            return detail::settle(engine, [&](store::Connection& db) {
                return store::acknowledge_day_plan(db, plan.day, plan.revision);
            });
        });
        if (end) return std::move(*end);
    }

    auto breaks = detail::checked_query<store::Listing<domain::Break>>(
        engine, client, [](store::Connection& db) { return store::breaks_to_upload(db); });
    if (!breaks) return breaks.error();
    for (const auto& [rowid, value] :
         detail::readable_rows(std::move(*breaks), "breaks", damaged)) {
        auto body = break_upload_json(value);
        if (!body) {
            damaged.push_back(DamagedRow{"breaks", rowid});
            continue;
        }
        const std::string path = "/v1/agent/breaks/" + value.id;
        auto end = send_row(client, path, *body, kept, [&] {
            return detail::settle(engine, [&](store::Connection& db) {
                return store::acknowledge_break(db, value.stored_id, value.revision);
            });
        });
        if (end) return std::move(*end);
    }

    if (kept) return StepEnd{std::nullopt, RoundResult::failure(std::move(*kept))};
    return StepEnd{};
}

}  // namespace synchro
