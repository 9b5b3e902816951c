// The status commands: the status snapshot, with the fall-back to an
// in-memory store when the local data turns out damaged, and the totals.
#include <array>
#include <optional>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/problems.h"
#include "app/status_changed.h"
#include "base/try.h"
#include "domain/totals.h"
#include "engine/notices.h"
#include "engine/status.h"
#include "engine/store_swap.h"
#include "engine/totals.h"

namespace app {

namespace {

using shell::CommandCall;
using shell::Json;

template <class T, class F>
Json optional_json(const std::optional<T>& value, F&& convert) {
    return value ? Json(convert(*value)) : Json(nullptr);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json ms_json(base::DateTime t) { return base::to_millis(t); }

Json auto_stop_json(const domain::AutoStop& stop) {
    Json value = Json::object();
    value["reason"] = std::string(domain::auto_stop_reason_text(stop.reason));
    value["atMs"] = base::to_millis(stop.at);
    // Only an idle stop has a number of minutes; the front end refuses one on
    // a sleep or close stop.
    value["idleMinutes"] = stop.reason == domain::AutoStopReason::Idle && stop.idle_minutes
                               ? Json(*stop.idle_minutes)
                               : Json(nullptr);
    return value;
}

Json status_json(const engine::AgentStatus& s) {
    Json rejected = Json::array();
    for (const domain::RejectedEntry& r : s.rejected) {
        rejected.push_back(Json{{"startedAtMs", base::to_millis(r.entry.started_at)},
                                {"endedAtMs", base::to_millis(r.entry.ended_at)},
                                {"reason", std::string(domain::status_reason(r.reason))},
                                {"note", optional_text(r.entry.note)}});
    }
    Json value = Json::object();
    value["enrolled"] = s.enrolled;
    value["organizationName"] = optional_text(s.organization_name);
    value["memberName"] = optional_text(s.member_name);
    value["serverHost"] = optional_text(s.server_host);
    value["fingerprint"] = optional_text(s.fingerprint);
    value["captureTemplate"] = optional_text(s.capture_template);
    value["running"] = s.running;
    value["startedAtMs"] = optional_json(s.started_at, ms_json);
    value["note"] = optional_text(s.note);
    value["todaySeconds"] = s.today_seconds;
    value["captureState"] = std::string(engine::capture_state_text(s.capture_state));
    value["appUsage"] = std::string(engine::app_usage_text(s.app_usage));
    value["lastCaptureAtMs"] = optional_json(s.last_capture_at, ms_json);
    value["pending"] = Json{{"entries", s.pending.entries}, {"screenshots", s.pending.screenshots}};
    value["rejected"] = std::move(rejected);
    value["deviceRevoked"] = s.device_revoked;
    value["syncProblem"] = optional_text(s.sync_problem);
    value["connection"] = std::string(engine::connection_text(s.connection));
    value["stateProblem"] = optional_json(s.state_problem, [](domain::StateProblem p) {
        return std::string(domain::state_problem_name(p));
    });
    value["update"] = std::string(engine::update_status_text(s.update));
    value["nameNotice"] = s.name_notice;
    value["rename"] = std::string(engine::rename_state_text(s.rename));
    value["autoStop"] = optional_json(s.auto_stop, auto_stop_json);
    value["version"] = s.version;
    return value;
}

Json totals_json(const engine::AgentTotals& t) {
    Json value = Json::object();
    value["period"] = std::string(domain::totals_period_text(t.period));
    value["seconds"] = t.seconds;
    value["source"] = std::string(engine::totals_source_text(t.source));
    value["asOfMs"] = optional_json(t.as_of, ms_json);
    return value;
}

CommandResult agent_status(App& app, AppState& state, const CommandCall& call) {
    const std::int64_t day_start_ms = TRY(read_ms_argument(call, "dayStartMs"));
    const base::DateTime day_start = ms_to_datetime(day_start_ms);

    engine::Engine& engine = *state.engine;
    auto status = engine::build_agent_status(engine, day_start, kVersion);
    if (status) return status_json(*status);

    const domain::StoreError* store_error = status.error().store();
    if (store_error == nullptr) return refuse(status.error());
    const domain::StateProblem problem = engine::state_problem_of(*store_error);
    // A busy or locked file is not damaged: the agent keeps it and the front
    // end asks again after the next change.
    if (problem == domain::StateProblem::DatabaseUnavailable) return refuse(status.error());

    TRY(engine::fall_back_to_memory_store(engine, problem));
    report_failure(app, domain::state_problem_name(problem));
    emit_status_changed(app);
    const engine::AgentStatus fallen = TRY(engine::build_agent_status(engine, day_start, kVersion));
    return status_json(fallen);
}

CommandResult agent_totals(App&, AppState& state, const CommandCall& call) {
    const std::int64_t week_start_ms = TRY(read_ms_argument(call, "weekStartMs"));
    const std::int64_t month_start_ms = TRY(read_ms_argument(call, "monthStartMs"));
    const engine::TotalsRange window{ms_to_datetime(week_start_ms), ms_to_datetime(month_start_ms)};

    request_totals_window(state.status.totals_window, window);
    const bool fetched = last_totals_fetch_succeeded(state.status.totals_window);
    const engine::AgentTotals totals =
        TRY(engine::load_agent_totals(*state.engine, window, fetched));
    return totals_json(totals);
}

CommandResult set_totals_period(App& app, AppState& state, const CommandCall& call) {
    static constexpr std::array<std::string_view, 2> kPeriods{"week", "month"};
    const std::size_t period = TRY(read_enum_argument(call, "period", kPeriods));
    TRY(engine::save_totals_period(
        *state.engine, period == 0 ? domain::TotalsPeriod::Week : domain::TotalsPeriod::Month));
    emit_status_changed(app);
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"agent_status", Way::Inline, Needs::State, agent_status},
    CommandEntry{"agent_totals", Way::Inline, Needs::State, agent_totals},
    CommandEntry{"set_totals_period", Way::Inline, Needs::State, set_totals_period},
};

}  // namespace

std::span<const CommandEntry> status_commands() { return kCommands; }

}  // namespace app
