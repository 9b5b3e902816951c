#include "sync/round.h"

#include "engine/store_access.h"
#include "store/enrollment.h"
#include "store/time_entries.h"
#include "sync/discards.h"
#include "sync/round_support.h"
#include "sync/wire.h"

namespace synchro {

std::string LocalFailure::user_text() const {
    if (!error) return "the local database lock is poisoned";
    return error->user_text();
}

bool ends_round(const api::ApiError& error) {
    using Kind = api::ApiError::Kind;
    switch (error.kind()) {
        case Kind::Revoked:
        case Kind::Unreachable:
        case Kind::Busy:
        case Kind::ServerProblem:
            return true;
        default:
            return false;
    }
}

RoundResult ending_result(api::ApiError error) {
    if (error.kind() == api::ApiError::Kind::Revoked) return RoundResult::revoked();
    return RoundResult::failure(std::move(error));
}

namespace detail {

std::expected<engine::StoreGuard, LocalFailure> lock(engine::Engine& engine) {
    auto guard = engine::store_of(engine).lock();
    if (!guard) return std::unexpected(LocalFailure{std::nullopt});
    return std::move(*guard);
}

std::optional<RoundAnswer> enrollment_mismatch(store::Connection& db,
                                               const api::ApiClient& client) {
    auto enrollment = store::read_enrollment(db);
    if (!enrollment) return RoundAnswer(std::unexpected(failure_of(enrollment.error())));
    const api::DeviceCredentials* credentials = client.credentials();
    if (!*enrollment || credentials == nullptr ||
        (*enrollment)->device_id != credentials->device_id) {
        return RoundAnswer(RoundResult::skipped());
    }
    return std::nullopt;
}

std::expected<api::Response, api::ApiError> send_json(api::ApiClient& client, api::Method method,
                                                      std::string_view path,
                                                      std::string_view body) {
    api::AgentRequest request = api::agent_request(client, method, path);
    set_json_text(request, body);
    return api::send_agent_request(client, std::move(request));
}

}  // namespace detail

namespace {

using detail::end_with;
using detail::failure_of;

}  // namespace

StepEnd upload_discards(engine::Engine& engine, api::ApiClient& client,
                        std::vector<DamagedRow>& damaged) {
    auto rows = detail::checked_query<std::vector<LoadedDiscard>>(
        engine, client, [](store::Connection& db) { return load_pending_discards(db); });
    if (!rows) return rows.error();
    std::optional<api::ApiError> kept;
    for (const LoadedDiscard& row : *rows) {
        auto body = row.discard ? write_discard_body(row.discard->body) : std::nullopt;
        if (!body) {
            damaged.push_back(DamagedRow{"pending_discards", row.rowid});
            continue;
        }
        const PendingDiscard& discard = *row.discard;
        auto sent =
            detail::send_json(client, api::Method::Post, "/v1/agent/screenshot-discards", *body);
        std::expected<std::int64_t, api::ApiError> seconds =
            std::unexpected(sent ? api::ApiError::unexpected_response() : sent.error());
        if (sent && sent->body_broke_off()) {
            // The server took the discard and its answer was lost on the
            // way: no refusal, which would restore the time the member
            // discarded. It waits for a later round, as after any
            // connection failure.
            seconds = std::unexpected(api::ApiError::unreachable());
        } else if (sent) {
            if (auto answer = sent->take_body()) seconds = decode_discard_result(*answer);
        }
        if (!seconds && ends_round(seconds.error())) {
            return end_with(RoundAnswer(ending_result(seconds.error())));
        }
        const DiscardOutcome outcome =
            seconds ? DiscardOutcome{true, *seconds} : DiscardOutcome{false, 0};
        auto db = detail::lock(engine);
        if (!db) return end_with(db.error());
        if (auto applied = apply_discard_result(**db, discard, outcome); !applied) {
            return end_with(failure_of(applied.error()));
        }
        if (!seconds && !kept) kept = seconds.error();
    }
    if (kept) return StepEnd{std::nullopt, RoundResult::failure(std::move(*kept))};
    return StepEnd{};
}

StepEnd upload_time_entries(engine::Engine& engine, api::ApiClient& client, RoundHooks& hooks,
                            std::vector<DamagedRow>& damaged) {
    auto end = detail::upload_rows<domain::TimeEntry>(
        engine, client, damaged,
        {.table = "time_entries",
         .method = api::Method::Put,
         .query = [](store::Connection& db) { return store::entries_to_upload(db); },
         .path =
             [](const domain::TimeEntry& entry) { return "/v1/agent/time-entries/" + entry.id; },
         .body = time_entry_upload_json,
         .settle = [&](const domain::TimeEntry& entry,
                       const detail::RowAnswer& sent) -> std::optional<StepEnd> {
             std::optional<LocalFailure> failed;
             if (sent) {
                 failed = detail::settle(engine, [&](store::Connection& db) {
                     return store::acknowledge_entry(db, entry.stored_id, entry.revision);
                 });
             } else {
                 const auto reason = rejection_reason_of(sent.error());
                 failed = detail::settle(engine, [&](store::Connection& db) {
                     return store::reject_entry(db, entry.stored_id, rejection_code(reason));
                 });
             }
             if (failed) return end_with(*failed);
             hooks.set_connection_state(engine::Connection::Online);
             hooks.emit_status_changed();
             return std::nullopt;
         }});
    return end ? std::move(*end) : StepEnd{};
}

StepEnd report_rejected_entries(engine::Engine& engine, api::ApiClient& client,
                                std::vector<DamagedRow>& damaged) {
    auto end = detail::upload_rows<domain::RejectedEntry>(
        engine, client, damaged,
        {.table = "time_entries",
         .method = api::Method::Post,
         .query = [](store::Connection& db) { return store::rejected_entries_to_report(db); },
         .path =
             [](const domain::RejectedEntry&) { return std::string("/v1/agent/rejected-entries"); },
         .body = rejected_entry_report_json,
         // A report the server refused is not sent again either.
         .settle = [&](const domain::RejectedEntry& rejected,
                       const detail::RowAnswer&) -> std::optional<StepEnd> {
             if (auto failed = detail::settle(engine, [&](store::Connection& db) {
                     return store::mark_rejection_reported(db, rejected.entry.stored_id);
                 })) {
                 return end_with(*failed);
             }
             return std::nullopt;
         }});
    return end ? std::move(*end) : StepEnd{};
}

RoundReport run_sync_round(engine::Engine& engine, api::ApiClient& client, RoundHooks& hooks) {
    RoundReport report;
    auto finish = [&](RoundAnswer answer) {
        report.answer = std::move(answer);
        return std::move(report);
    };
    StepEnd discards = upload_discards(engine, client, report.damaged);
    if (discards.end) return finish(std::move(*discards.end));
    if (StepEnd entries = upload_time_entries(engine, client, hooks, report.damaged); entries.end) {
        return finish(std::move(*entries.end));
    }
    if (StepEnd reports = report_rejected_entries(engine, client, report.damaged); reports.end) {
        return finish(std::move(*reports.end));
    }
    StepEnd plans = upload_plans_and_breaks(engine, client, report.damaged);
    if (plans.end) return finish(std::move(*plans.end));
    RoundAnswer shots = upload_screenshots(engine, client, hooks, report.damaged);
    if (!shots || shots->kind != RoundResult::Kind::Completed) return finish(std::move(shots));
    if (plans.kept) return finish(std::move(*plans.kept));
    if (discards.kept) return finish(std::move(*discards.kept));
    return finish(RoundResult::completed());
}

}  // namespace synchro
