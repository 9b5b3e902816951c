// Step 4 of a round: day plans and breaks, once the member has accepted this
// build's privacy notice.
#include "store/breaks.h"
#include "store/day_plans.h"
#include "store/notices.h"
#include "sync/round.h"
#include "sync/round_support.h"
#include "sync/wire.h"

namespace synchro {
namespace {

using detail::failure_of;

// Fixed listings read row by row, so that one damaged plan or break does not
// hold back the others. The last column names a row that cannot be read.
constexpr std::string_view kUnsyncedPlans =
    "SELECT day, offset_minutes, blocks, revision, rowid FROM day_plans "
    "WHERE synced_revision < revision ORDER BY day";
constexpr std::string_view kUnsyncedBreaks =
    "SELECT id, kind, started_at, ends_at, ended_at, revision, rowid FROM breaks "
    "WHERE synced_revision < revision ORDER BY started_at";

constexpr std::string_view kAcknowledgePlan =
    "UPDATE day_plans SET synced_revision = ?2 WHERE day = ?1 AND synced_revision < ?2";
constexpr std::string_view kAcknowledgeBreak =
    "UPDATE breaks SET synced_revision = ?2 WHERE id = ?1 AND synced_revision < ?2";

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
std::optional<StepEnd> send_row(api::ApiClient& client, std::string_view path, std::string body,
                                std::optional<api::ApiError>& kept, Acknowledge acknowledge) {
    auto answer = detail::send_json(client, api::Method::Put, path, std::move(body));
    switch (classify_plan_upload(answer)) {
        case PlanClass::Accepted:
            if (auto failed = acknowledge()) return end_with(RoundAnswer(std::unexpected(*failed)));
            return std::nullopt;
        case PlanClass::EndsRound: return end_with(RoundAnswer(ending_result(answer.error())));
        // The server does not know this notice yet: nothing more goes up
        // this round, and nothing is reported.
        case PlanClass::NoticeOutdated: return StepEnd{};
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
        if (!store::privacy_version_accepted(*notice)) return StepEnd{};
    }
    std::optional<api::ApiError> kept;

    auto plans = detail::checked_query<std::vector<detail::Listed<store::DayPlanRow>>>(
        engine, client, [&](store::Connection& db) {
            return detail::read_listing<store::DayPlanRow>(db, kUnsyncedPlans,
                                                           store::read_day_plan_row, "day_plans",
                                                           4, damaged);
        });
    if (!plans) return plans.error();
    for (const auto& [rowid, plan] : *plans) {
        auto body = day_plan_upload_json(plan);
        if (!body) {
            damaged.push_back(DamagedRow{"day_plans", rowid});
            continue;
        }
        const std::string day = plan::day_text(plan.day);
        const std::int64_t revision = plan.revision;
        auto end = send_row(client, "/v1/agent/day-plan", std::move(*body), kept, [&] {
            return detail::settle(engine, kAcknowledgePlan, day, revision);
        });
        if (end) return std::move(*end);
    }

    auto breaks = detail::checked_query<std::vector<detail::Listed<store::Break>>>(
        engine, client, [&](store::Connection& db) {
            return detail::read_listing<store::Break>(db, kUnsyncedBreaks, store::read_break_row,
                                                      "breaks", 6, damaged);
        });
    if (!breaks) return breaks.error();
    for (const auto& [rowid, value] : *breaks) {
        auto body = break_upload_json(value);
        if (!body) {
            damaged.push_back(DamagedRow{"breaks", rowid});
            continue;
        }
        const std::string path = "/v1/agent/breaks/" + value.id;
        auto end = send_row(client, path, std::move(*body), kept, [&] {
            return detail::settle(engine, kAcknowledgeBreak, value.id, value.revision);
        });
        if (end) return std::move(*end);
    }

    if (kept) return StepEnd{std::nullopt, RoundResult::failure(std::move(*kept))};
    return StepEnd{};
}

}  // namespace synchro
